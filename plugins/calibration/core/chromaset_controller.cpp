#include "chromaset_controller.h"

#include <algorithm>
#include <cctype>

#include "log_text.h"

namespace lumora::calibration {
namespace {

constexpr std::chrono::seconds kTakeControlInterval{30};

bool equalIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

}  // namespace

std::shared_ptr<ChromasetController> ChromasetController::create(sdk::BundlePtr bundle,
                                                                 std::weak_ptr<sdk::IMainAppService> host,
                                                                 sdk::LoggerPtr logger,
                                                                 ChromasetServices services) {
    return std::make_shared<ChromasetController>(std::move(bundle), std::move(host), std::move(logger),
                                                 std::move(services));
}

ChromasetController::ChromasetController(sdk::BundlePtr bundle, std::weak_ptr<sdk::IMainAppService> host,
                                         sdk::LoggerPtr logger, ChromasetServices services)
    : bundle_(std::move(bundle)),
      host_(std::move(host)),
      logger_(std::move(logger)),
      services_(std::move(services)),
      vcpManager_(std::make_shared<VCPManager>(logger_, services_.vcpAPI)),
      hidManager_(std::make_shared<HIDManager>(logger_, services_.hidAPI)),
      colorKController_(std::make_shared<ColorCalibrationController>(bundle_, logger_, host_, hidManager_,
                                                                     vcpManager_, services_)),
      osbCtrlController_(std::make_shared<OSDControlController>(bundle_, logger_, host_, hidManager_,
                                                                vcpManager_, services_)),
      handleValueTask_(services_.mainQueue),
      timer_(services_.mainQueue) {}

void ChromasetController::setDevice(sdk::LumoraDevicePtr device) {
    device_ = std::move(device);
    colorKController_->setDevice(device_);
    osbCtrlController_->setDevice(device_);
    takeControlIfSupported();
}

bool ChromasetController::isListed() const {
    if (!device_) {
        return false;
    }
    const auto& models = services_.settings.takeControlModels;
    return std::any_of(models.begin(), models.end(), [this](const std::string& model) {
        return equalIgnoringCase(model, device_->deviceName());
    });
}

void ChromasetController::enqueueTakeControl() {
    // The monitor selected now, whichever is selected when the queue comes to it.
    services_.monitorQueue->post([vcp = vcpManager_, logger = logger_, monitor = device_] {
        if (!vcp->takeControl(monitor) && logger) {
            logger->logInformation(std::string(kLogPrefix) + " Failed to take control from the MCU");
        }
    });
}

void ChromasetController::takeControlIfSupported() {
    if (!isListed() || isDeviceConnected.get()) {
        // An unlisted monitor has its own controller: a timer left from a listed one stops here.
        if (!isListed()) {
            timer_.cancel();
        }
        return;
    }
    enqueueTakeControl();
    timer_.repeat(kTakeControlInterval, [this] { enqueueTakeControl(); });
}

void ChromasetController::updateTakeControlTimer() {
    if (!isListed() || isDeviceConnected.get()) {
        timer_.cancel();
        return;
    }
    timer_.repeat(kTakeControlInterval, [this] { enqueueTakeControl(); });
}

void ChromasetController::setDeviceConnected(bool connected) {
    // A second dial while one is connected changes nothing the user sees: asking the host for the
    // features again would rebuild the page and end what it was doing (a download among it).
    if (connected == isDeviceConnected.get()) {
        updateTakeControlTimer();
        return;
    }
    colorKController_->isDeviceConnected.set(connected);
    osbCtrlController_->isDeviceConnected.set(connected);
    isDeviceConnected.set(connected);
    updateTakeControlTimer();
    if (const auto host = host_.lock()) {
        host->refreshFeatures(std::string(kPluginName));
    }
}

void ChromasetController::handleHIDDeviceAdded(const sdk::LumoraHIDDevicePtr& device) {
    hidManager_->setDevice(device);
    if (!hidManager_->configureUSBSideband()) {
        return;
    }
    if (const auto& dial = device ? device->hidDevice() : nullptr;
        dial && std::find(dials_.begin(), dials_.end(), dial) == dials_.end()) {
        dials_.push_back(dial);
    }
    std::weak_ptr<ChromasetController> weak = weak_from_this();
    services_.mainQueue->post([weak] {
        if (const auto self = weak.lock()) {
            self->setDeviceConnected(true);
        }
    });
}

void ChromasetController::handleHIDDeviceRemoved(const sdk::LumoraHIDDevicePtr& device) {
    // Nothing of the gone dial may run on: no pending first handling, no repeat, no active input (its
    // release will never come).
    handleValueTask_.cancel();
    lastType_.reset();
    pending_.reset();
    osbCtrlController_->cancelInput();
    // The system has closed the dial that went; another one still open drives the monitor on.
    std::erase_if(dials_, [](const auto& dial) { return !dial->isOpen(); });
    if (!dials_.empty() && device) {
        // The record the system cleared now names a dial that is there, for the accessory's reports.
        device->setHidDevice(dials_.back());
        hidManager_->setDevice(device);
        return;
    }
    dials_.clear();
    hidManager_->setDevice(nullptr);
    std::weak_ptr<ChromasetController> weak = weak_from_this();
    services_.mainQueue->post([weak] {
        if (const auto self = weak.lock()) {
            self->setDeviceConnected(false);
        }
    });
}

void ChromasetController::handleHIDInputReport(const std::vector<std::uint8_t>& report) {
    // Shorter than the accessory's format, the element byte could lie past the end.
    if (report.size() < kInputReportLength) {
        return;
    }
    const auto active = osbCtrlController_->currentType;
    if (!active) {
        if (pending_ && isRelease(report)) {
            // The release overtook its press on the main queue (a quick tap while the GUI thread was
            // busy): the press acts now and ends as a tap, or nothing would ever release it and every
            // later key would wait behind it.
            runPendingAsTap();
            return;
        }
        classifyInput(report);
        return;
    }
    if (!isRelease(report)) {
        if (*active == InputType::dial) {
            handleInputValue(InputType::dial, report);
        }
        return;
    }
    osbCtrlController_->handleInput(*active, 0);
    osbCtrlController_->currentType.reset();
    lastType_.reset();
}

void ChromasetController::classifyInput(const std::vector<std::uint8_t>& report) {
    const auto type = classifyReport(report);
    if (!type || lastType_ == type) {
        return;
    }
    if (pending_) {
        // Another element before the queued press was handled: the reports carry the whole state, so
        // that press is over; it still acts once, before this one.
        runPendingAsTap();
    }
    lastType_ = type;
    pending_ = PendingInput{*type, report};
    handleValueTask_.once(std::chrono::milliseconds{0}, [this] {
        if (pending_) {
            const auto press = std::move(*pending_);
            pending_.reset();
            handleInputValue(press.type, press.report);
            lastType_.reset();
        }
    });
}

void ChromasetController::runPendingAsTap() {
    handleValueTask_.cancel();
    const auto press = std::move(*pending_);
    pending_.reset();
    lastType_.reset();
    handleInputValue(press.type, press.report);
    osbCtrlController_->handleInput(press.type, 0);
    osbCtrlController_->currentType.reset();
}

void ChromasetController::handleInputValue(InputType type, const std::vector<std::uint8_t>& report) {
    if (logger_) {
        logger_->logDebug(std::string(kLogPrefix) + " Handle Input Value: bytes = " + byteList(report));
    }
    osbCtrlController_->currentType = type;
    if (const auto value = inputValue(type, report)) {
        osbCtrlController_->handleInput(type, *value);
    }
}

}  // namespace lumora::calibration
