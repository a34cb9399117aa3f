// HID devices through the kernel's hidraw nodes: libudev lists them and reports hot-plug, each open
// device gets a reader thread that posts its input reports to the main queue.
#include <fcntl.h>
#include <libudev.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "hidraw_properties.h"
#include "lumora/platform/hid_service.h"
#include "lumora/platform/posted_handler.h"

namespace lumora::platform {
namespace {

// An eventfd that wakes a thread blocked in poll().
class Wakeup {
public:
    Wakeup() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~Wakeup() {
        if (fd_ >= 0) ::close(fd_);
    }
    Wakeup(const Wakeup&) = delete;
    Wakeup& operator=(const Wakeup&) = delete;
    int fd() const { return fd_; }
    void signal() const {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(fd_, &one, sizeof one);
    }
    void reset() const {
        std::uint64_t value = 0;
        [[maybe_unused]] const auto got = ::read(fd_, &value, sizeof value);
    }

private:
    int fd_;
};

// Reads what the device tells about itself from its udev record and its HID parent.
std::optional<HIDDeviceInfo> describe(udev_device* hidraw) {
    const char* node = udev_device_get_devnode(hidraw);
    udev_device* hid = udev_device_get_parent_with_subsystem_devtype(hidraw, "hid", nullptr);
    if (!node || !hid) {
        return std::nullopt;
    }
    HIDDeviceInfo info;
    info.path = node;
    if (const char* syspath = udev_device_get_syspath(hid)) {
        info.locationId = hidLocationId(syspath);
    }
    if (const char* id = udev_device_get_property_value(hid, "HID_ID")) {
        if (const auto ids = hidIdsFromProperty(id)) {
            info.vendorId = ids->first;
            info.productId = ids->second;
        }
    }
    udev_device* usb = udev_device_get_parent_with_subsystem_devtype(hidraw, "usb", "usb_device");
    const char* product = usb ? udev_device_get_sysattr_value(usb, "product") : nullptr;
    if (!product) {
        product = udev_device_get_property_value(hid, "HID_NAME");
    }
    if (product) {
        info.product = product;
    }
    if (usb) {
        if (const char* text = udev_device_get_sysattr_value(usb, "manufacturer")) info.manufacturer = text;
        if (const char* text = udev_device_get_sysattr_value(usb, "serial")) info.serialNumber = text;
        if (const char* text = udev_device_get_sysattr_value(usb, "bcdDevice")) {
            std::int64_t version = 0;
            const std::string_view view(text);
            if (std::from_chars(view.data(), view.data() + view.size(), version, 16).ec == std::errc{}) {
                info.version = version;
            }
        }
    }
    // Binary, so read as a file rather than as a udev attribute (which ends at the first zero byte).
    if (const char* syspath = udev_device_get_syspath(hid)) {
        std::ifstream file(std::string(syspath) + "/report_descriptor", std::ios::binary);
        const std::vector<std::uint8_t> descriptor{std::istreambuf_iterator<char>(file),
                                                   std::istreambuf_iterator<char>()};
        const HIDDescriptorSummary summary = hidDescriptorSummary(descriptor);
        info.usagePage = summary.usagePage;
        info.usage = summary.usage;
        info.maxInputReportSize = summary.maxInputReportSize.value_or(64);  // what USB full speed allows
    }
    return info;
}

class HidrawDevice final : public HIDDevice {
public:
    // `hungUp` is told when the reader sees the node hang up, so the service looks again at once.
    HidrawDevice(HIDDeviceInfo info, std::shared_ptr<DispatchQueue> queue, std::shared_ptr<Wakeup> hungUp)
        : info_(std::move(info)), input_(std::move(queue)), hungUpWakeup_(std::move(hungUp)) {}
    ~HidrawDevice() override { close(); }

    const HIDDeviceInfo& info() const override { return info_; }

    bool open() override {
        std::lock_guard lock(mutex_);
        if (fd_ >= 0) {
            return true;
        }
        fd_ = ::open(info_.path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
        if (fd_ < 0) {
            return false;
        }
        wakeup_.reset();
        reader_ = std::thread([this, fd = fd_] { readLoop(fd); });
        return true;
    }

    void close() override {
        std::thread reader;
        int fd = -1;
        {
            std::lock_guard lock(mutex_);
            reader = std::move(reader_);
            fd = std::exchange(fd_, -1);
            input_.clear();
        }
        if (reader.joinable()) {
            wakeup_.signal();
            reader.join();
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }

    bool isOpen() const override {
        std::lock_guard lock(mutex_);
        return fd_ >= 0;
    }

    // The node hung up under an open descriptor: unplugged, even if a node of the same name is back.
    bool hungUp() const { return hungUp_; }

    void setInputReportHandler(std::size_t maxLength, InputReportHandler handler) override {
        maxInputLength_ = maxLength;
        input_.set(std::move(handler));
    }

    bool setReport(HIDReportType type, const std::vector<std::uint8_t>& report) override {
        std::lock_guard lock(mutex_);
        if (fd_ < 0 || report.empty() || type == HIDReportType::input) {
            return false;
        }
        if (type == HIDReportType::output) {
            return ::write(fd_, report.data(), report.size()) == static_cast<ssize_t>(report.size());
        }
        std::vector<std::uint8_t> buffer = report;
        return ::ioctl(fd_, HIDIOCSFEATURE(buffer.size()), buffer.data()) >= 0;
    }

    std::optional<std::size_t> getReport(HIDReportType type, std::uint8_t reportId,
                                         std::span<std::uint8_t> buffer) override {
        std::lock_guard lock(mutex_);
        if (fd_ < 0 || buffer.empty() || type != HIDReportType::feature) {
            return std::nullopt;
        }
        buffer[0] = reportId;
        const int got = ::ioctl(fd_, HIDIOCGFEATURE(buffer.size()), buffer.data());
        if (got < 0) {
            return std::nullopt;
        }
        return std::min(static_cast<std::size_t>(got), buffer.size());
    }

private:
    void readLoop(int fd) {
        std::array<std::uint8_t, 4096> buffer{};
        for (;;) {
            std::array<pollfd, 2> fds{pollfd{fd, POLLIN, 0}, pollfd{wakeup_.fd(), POLLIN, 0}};
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents != 0) {
                return;
            }
            if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
                // Unplugged: the service reports the removal now, not at its next listing, which may
                // find a node of the same name plugged in again meanwhile.
                hungUp_ = true;
                hungUpWakeup_->signal();
                return;
            }
            const ssize_t got = ::read(fd, buffer.data(), buffer.size());
            if (got < 0) {
                if (errno == EAGAIN || errno == EINTR) continue;
                return;
            }
            const std::size_t length = std::min(static_cast<std::size_t>(got), maxInputLength_.load());
            if (input_.isSet()) {
                input_.post(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + length));
            }
        }
    }

    const HIDDeviceInfo info_;
    mutable std::mutex mutex_;
    int fd_ = -1;
    Wakeup wakeup_;
    std::thread reader_;
    std::atomic<std::size_t> maxInputLength_{0};
    PostedHandler<std::vector<std::uint8_t>> input_;
    const std::shared_ptr<Wakeup> hungUpWakeup_;
    std::atomic<bool> hungUp_{false};
};

// Whether the events read from an inotify descriptor on /dev name a hidraw node (or were too many to
// tell, when the queue overflowed). Reads until the descriptor has nothing more.
bool hidrawNodeChanged(int fd) {
    alignas(inotify_event) std::array<char, 4096> buffer{};
    bool changed = false;
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got <= 0) {
            if (got < 0 && errno == EINTR) continue;
            return changed;
        }
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
            const std::string_view name = event->len > 0 ? std::string_view(event->name) : std::string_view();
            changed = changed || (event->mask & IN_Q_OVERFLOW) != 0 || name.starts_with("hidraw");
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

// Lists hidraw nodes and watches for changes: udev events where a udev daemon sends them; where none
// does (containers, minimal systems), the nodes that come and go in /dev, and only where /dev cannot
// be watched a fresh listing every two seconds.
class HidrawService final : public HIDService {
public:
    explicit HidrawService(std::shared_ptr<DispatchQueue> queue)
        : queue_(queue), matched_(queue), removed_(std::move(queue)) {}
    ~HidrawService() override { close(); }

    void setDeviceMatchedHandler(DeviceHandler handler) override { matched_.set(std::move(handler)); }
    void setDeviceRemovedHandler(DeviceHandler handler) override { removed_.set(std::move(handler)); }

    bool open() override {
        std::lock_guard lock(mutex_);
        if (udev_) {
            return true;
        }
        udev_ = udev_new();
        if (!udev_) {
            return false;
        }
        wakeup_.reset();
        monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
        if (monitor_ && (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) < 0 ||
                         udev_monitor_enable_receiving(monitor_) < 0)) {
            udev_monitor_unref(monitor_);
            monitor_ = nullptr;
        }
        // Where the daemon runs its events tell every change: no listing while nothing changes.
        udevDaemon_ = monitor_ && ::access("/run/udev/control", F_OK) == 0;
        if (!udevDaemon_) {
            // The kernel makes a node after its sysfs entries and removes it before them, so a listing
            // on the node's event sees the device whole.
            devWatch_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
            if (devWatch_ >= 0 &&
                ::inotify_add_watch(devWatch_, "/dev", IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM) < 0) {
                ::close(std::exchange(devWatch_, -1));
            }
        }
        // The first listing on the watcher's thread: read on the caller's, it held back a program's first
        // frame. Nothing matches before setMatching, which reports what this listing finds either way.
        watcher_ = std::thread([this] {
            {
                std::lock_guard listing(mutex_);
                rescanLocked();
            }
            watch();
        });
        return true;
    }

    void close() override {
        std::thread watcher;
        {
            std::lock_guard lock(mutex_);
            watcher = std::move(watcher_);
            matched_.clear();
            removed_.clear();
        }
        if (watcher.joinable()) {
            wakeup_.signal();
            watcher.join();
        }
        std::lock_guard lock(mutex_);
        if (monitor_) monitor_ = udev_monitor_unref(monitor_);
        if (udev_) udev_ = udev_unref(udev_);
        if (devWatch_ >= 0) ::close(std::exchange(devWatch_, -1));
        listed_.clear();
    }

    void setMatching(const std::vector<HIDMatch>& criteria) override {
        std::lock_guard lock(mutex_);
        criteria_ = criteria;
        for (const auto& [syspath, device] : listed_) {
            if (hidMatches(criteria_, device->info())) {
                matched_.post(device);
            }
        }
    }

    std::vector<HIDDevicePtr> devices() override {
        std::lock_guard lock(mutex_);
        std::vector<HIDDevicePtr> result;
        for (const auto& [syspath, device] : listed_) {
            if (hidMatches(criteria_, device->info())) {
                result.push_back(device);
            }
        }
        return result;
    }

private:
    void watch() {
        const int monitorFd = monitor_ ? udev_monitor_get_fd(monitor_) : -1;
        const bool told = udevDaemon_ || devWatch_ >= 0;  // every change comes as an event
        for (;;) {
            std::array<pollfd, 4> fds{pollfd{wakeup_.fd(), POLLIN, 0}, pollfd{hungUp_->fd(), POLLIN, 0},
                                      pollfd{devWatch_, POLLIN, 0}, pollfd{monitorFd, POLLIN, 0}};
            const int ready = ::poll(fds.data(), monitorFd >= 0 ? 4 : 3, told ? -1 : 2000);
            if (ready < 0 && errno != EINTR) {
                return;
            }
            if (fds[0].revents != 0) {
                return;
            }
            bool changed = ready == 0;  // the two-second listing
            if (fds[1].revents != 0) {
                hungUp_->reset();
                changed = true;
            }
            if (fds[2].revents != 0 && hidrawNodeChanged(devWatch_)) {
                changed = true;
            }
            std::lock_guard lock(mutex_);
            if (fds[3].revents != 0) {
                // Drain the events; the listing below tells what changed.
                while (udev_device* event = udev_monitor_receive_device(monitor_)) {
                    udev_device_unref(event);
                }
                changed = true;
            }
            if (changed) {
                rescanLocked();
            }
        }
    }

    void rescanLocked() {
        std::map<std::string, std::shared_ptr<HidrawDevice>> now;
        udev_enumerate* enumerate = udev_enumerate_new(udev_);
        if (!enumerate) {
            return;
        }
        udev_enumerate_add_match_subsystem(enumerate, "hidraw");
        udev_enumerate_scan_devices(enumerate);
        udev_list_entry* entry = nullptr;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate)) {
            const std::string syspath = udev_list_entry_get_name(entry);
            // A device that hung up is gone, whatever the node of its name is now: that one is new.
            if (const auto known = listed_.find(syspath);
                known != listed_.end() && !known->second->hungUp()) {
                now.emplace(syspath, known->second);
                continue;
            }
            udev_device* device = udev_device_new_from_syspath(udev_, syspath.c_str());
            if (!device) continue;
            if (auto info = describe(device)) {
                auto created = std::make_shared<HidrawDevice>(std::move(*info), queue_, hungUp_);
                if (hidMatches(criteria_, created->info())) {
                    matched_.post(created);
                }
                now.emplace(syspath, std::move(created));
            }
            udev_device_unref(device);
        }
        udev_enumerate_unref(enumerate);
        for (const auto& [syspath, device] : listed_) {
            const auto still = now.find(syspath);
            if ((still == now.end() || still->second != device) && hidMatches(criteria_, device->info())) {
                removed_.post(device);
            }
        }
        listed_ = std::move(now);
    }

    const std::shared_ptr<DispatchQueue> queue_;
    std::mutex mutex_;
    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    bool udevDaemon_ = false;  // a udev daemon sends the monitor its events
    int devWatch_ = -1;        // inotify on /dev, where no udev daemon runs
    std::thread watcher_;
    Wakeup wakeup_;
    // Shared with the devices, which may outlive the service.
    const std::shared_ptr<Wakeup> hungUp_ = std::make_shared<Wakeup>();
    std::vector<HIDMatch> criteria_;
    std::map<std::string, std::shared_ptr<HidrawDevice>> listed_;
    PostedHandler<HIDDevicePtr> matched_;
    PostedHandler<HIDDevicePtr> removed_;
};

}  // namespace

std::shared_ptr<HIDService> systemHIDService() {
    static const auto service = std::make_shared<HidrawService>(nullptr);
    return service;
}

std::shared_ptr<HIDService> makeHidrawService(std::shared_ptr<DispatchQueue> queue) {
    return std::make_shared<HidrawService>(std::move(queue));
}

}  // namespace lumora::platform

namespace lumora::platform {

std::optional<std::pair<std::int64_t, std::int64_t>> hidIdsFromProperty(std::string_view hidId) {
    auto hex = [](std::string_view text) -> std::optional<std::int64_t> {
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
        if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
            return std::nullopt;
        }
        return value;
    };
    const auto first = hidId.find(':');
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    const auto second = hidId.find(':', first + 1);
    if (second == std::string_view::npos) {
        return std::nullopt;
    }
    const auto vendor = hex(hidId.substr(first + 1, second - first - 1));
    const auto product = hex(hidId.substr(second + 1));
    if (!vendor || !product) {
        return std::nullopt;
    }
    return std::pair{*vendor, *product};
}

std::uint32_t hidLocationId(std::string_view syspath) {
    // FNV-1a: small, and the same on every run.
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : syspath) {
        hash = (hash ^ c) * 16777619u;
    }
    return hash;
}

HIDDescriptorSummary hidDescriptorSummary(std::span<const std::uint8_t> descriptor) {
    struct Globals {
        std::uint32_t usagePage = 0;
        std::uint32_t reportSize = 0;
        std::uint32_t reportCount = 0;
        std::uint32_t reportId = 0;
    };
    HIDDescriptorSummary summary;
    Globals globals;
    std::vector<Globals> stack;
    std::map<std::uint32_t, std::uint64_t> inputBits;  // per report id
    std::optional<std::uint32_t> firstUsage;
    std::optional<std::uint32_t> firstUsagePage;
    int depth = 0;
    std::size_t i = 0;
    while (i < descriptor.size()) {
        const std::uint8_t prefix = descriptor[i];
        if (prefix == 0xFE) {  // long item: size byte, tag byte, data
            if (i + 1 >= descriptor.size()) break;
            i += 3 + descriptor[i + 1];
            continue;
        }
        const std::size_t size = (prefix & 3) == 3 ? 4 : (prefix & 3);
        if (i + 1 + size > descriptor.size()) break;  // a truncated item ends the walk
        std::uint32_t value = 0;
        for (std::size_t b = 0; b < size; ++b) value |= std::uint32_t{descriptor[i + 1 + b]} << (8 * b);
        const int type = (prefix >> 2) & 3;
        const int tag = prefix >> 4;
        i += 1 + size;
        if (type == 1) {  // global
            switch (tag) {
                case 0:
                    globals.usagePage = value;
                    break;
                case 7:
                    globals.reportSize = value;
                    break;
                case 8:
                    globals.reportId = value;
                    break;
                case 9:
                    globals.reportCount = value;
                    break;
                case 10:
                    stack.push_back(globals);
                    break;
                case 11:
                    if (!stack.empty()) {
                        globals = stack.back();
                        stack.pop_back();
                    }
                    break;
                default:
                    break;
            }
        } else if (type == 2 && tag == 0 && depth == 0 && !firstUsage) {  // local: usage
            // A four-byte usage carries its own page in the upper half.
            firstUsage = size == 4 ? (value & 0xFFFF) : value;
            firstUsagePage = size == 4 ? (value >> 16) : globals.usagePage;
        } else if (type == 0) {  // main
            if (tag == 8) {
                inputBits[globals.reportId] += std::uint64_t{globals.reportSize} * globals.reportCount;
            } else if (tag == 10) {
                if (depth == 0 && firstUsage && !summary.usage) {
                    summary.usage = *firstUsage;
                    summary.usagePage = *firstUsagePage;
                }
                ++depth;
            } else if (tag == 12 && depth > 0) {
                --depth;
            }
        }
    }
    for (const auto& [id, bits] : inputBits) {
        const auto bytes = static_cast<std::int64_t>((bits + 7) / 8 + (id != 0 ? 1 : 0));
        if (bytes > 0 && (!summary.maxInputReportSize || bytes > *summary.maxInputReportSize)) {
            summary.maxInputReportSize = bytes;
        }
    }
    return summary;
}

}  // namespace lumora::platform
