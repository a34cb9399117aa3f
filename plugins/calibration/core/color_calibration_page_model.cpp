/*
 * Turns actions on the calibration page into calls on the controller and the download. Appearing
 * starts the capability read and the package check whose result a later download request relies
 * on. Tapping a mode writes the choice into the controller; starting either runs the calibration
 * or opens the offer, and accepting that asks for the download after a short delay. The choice
 * lives in the controller, progress and failure in the download, so the model itself holds little
 * beyond the offer flag.
 */
#include "color_calibration_page_model.h"

namespace lumora::calibration {
namespace {

constexpr std::chrono::milliseconds kDownloadDelay{300};

}  // namespace

std::shared_ptr<UpdateChannelDownload> UpdateChannelDownload::product() {
    return std::make_shared<UpdateChannelDownload>(
        sdk::SoftwareUpdateInformation::create("Chromaset/UpdateInformation.txt", false, false));
}

void UpdateChannelDownload::softwareUpdate() {
    // The channel ends at once without a package; the page would show an empty dialog and then nothing.
    if (!channel_->latestPackage.get()) {
        switch (channel_->checkState.get()) {
            case sdk::UpdateCheckState::notChecked:
            case sdk::UpdateCheckState::checking:
                channel_->installFailure.set(std::string(kCheckingCalibratorMessage));
                break;
            case sdk::UpdateCheckState::failed:
                channel_->installFailure.set(std::string(kCalibratorListFailedMessage));
                // The new check only serves a later request; this one still returns below without
                // a download.
                channel_->checkUpdateAsync();
                break;
            case sdk::UpdateCheckState::checked:
                channel_->installFailure.set(std::string(kNoCalibratorMessage));
                break;
        }
        return;
    }
    channel_->softwareUpdate();
}

ColorCalibrationPageModel::ColorCalibrationPageModel(std::shared_ptr<ColorCalibrationController> controller,
                                                     ThemeManager theme,
                                                     std::shared_ptr<CalibratorDownload> download,
                                                     std::shared_ptr<platform::DispatchQueue> mainQueue)
    : controller_(std::move(controller)),
      theme_(theme),
      download_(std::move(download)),
      downloadDelay_(std::move(mainQueue)) {}

// Cancels only while the progress flag is set. The members are destroyed after this body, so
// download_ is still usable here.
ColorCalibrationPageModel::~ColorCalibrationPageModel() {
    if (download_->showDownloadProgress().get()) {
        progressCancel();
    }
}

std::size_t ColorCalibrationPageModel::buttonCount() const {
    return controller_->isInitUserConfigCompleted.get() ? controller_->calibrationModes.get().size() : 0;
}

void ColorCalibrationPageModel::appear() {
    controller_->loadCapabilities(theme_);
    download_->checkUpdate();
}

void ColorCalibrationPageModel::tapMode(std::size_t position) {
    const int index = static_cast<int>(position);
    // With 2 chosen, tapping 2 stores -1 and tapping 3 stores 3.
    controller_->selectedItem.set(controller_->selectedItem.get() == index ? -1 : index);
    // Reads the choice just written, so it must come after the line above.
    controller_->isEnableDownload.set(controller_->selectedItem.get() != -1);
}

void ColorCalibrationPageModel::tapStart() {
    if (!controller_->isCalibrationAppInstalled()) {
        offerOpen_ = true;
        return;
    }
    controller_->startCalibration();
}

void ColorCalibrationPageModel::offerDownload() {
    offerOpen_ = false;
    // The callback holds its own share of the download and no pointer to this model.
    downloadDelay_.once(kDownloadDelay, [download = download_] { download->softwareUpdate(); });
}

void ColorCalibrationPageModel::dismissFailure() { download_->failure().set(std::nullopt); }

void ColorCalibrationPageModel::progressCancel() {
    download_->cancel();
    download_->showDownloadProgress().set(false);
}

ColorCalibrationPageModel::Colors ColorCalibrationPageModel::colorsFor(ThemeManager theme) {
    switch (theme) {
        case ThemeManager::QOR:
            return {{"White#FFFFFF"}, {"White#FFFFFF"}, {"White#FFFFFF", 0.7}};
        case ThemeManager::Standard:
            return {{"Black#000000"}, {"Black#000000"}, {"Black#000000"}};
        // Leaves the switch for the return below, which also covers a value outside the
        // enumerators.
        case ThemeManager::Velmor:
            break;
    }
    return {{"Brown#CDAC83"}, {"White#FFFFFF"}, {"Gray#EBEBEB", 0.7}};
}

}  // namespace lumora::calibration
