#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "color_calibration_controller.h"
#include "lumora/contract/observable.h"
#include "lumora/update/software_update_information.h"
#include "queue_timer.h"
#include "theme_manager.h"

namespace lumora::calibration {

// The calibrator's download as the calibration page drives it: the SDK's update channel for
// "Chromaset/UpdateInformation.txt" (no restart, every listed package counts as newer), whose
// installer is verified before it is opened.
class CalibratorDownload {
public:
    virtual ~CalibratorDownload() = default;
    virtual void checkUpdate() = 0;
    virtual void softwareUpdate() = 0;
    // Stops the running download, then the update task.
    virtual void cancel() = 0;
    virtual sdk::Published<bool>& showDownloadProgress() = 0;
    virtual sdk::Published<double>& downloadProgress() = 0;
    virtual sdk::Published<std::optional<std::string>>& failure() = 0;
    // The downloaded file is being checked.
    virtual sdk::Published<bool>& isVerifying() = 0;
};

// Why "Download" found nothing to download: the list said so, it is still being fetched, or it could
// not be fetched.
inline constexpr std::string_view kNoCalibratorMessage = "No Calibrator is available for download.";
inline constexpr std::string_view kCheckingCalibratorMessage =
    "Still checking which Calibrator is available for download. Please try again in a moment.";
inline constexpr std::string_view kDownloadFailedTitle = "Download Failed";
inline constexpr std::string_view kCheckingCalibratorTitle = "Calibrator Not Ready Yet";
inline constexpr std::string_view kCalibratorListFailedMessage =
    "The list of Calibrator downloads could not be fetched. Check the network connection and try again.";

// The download over the SDK's update channel.
class UpdateChannelDownload final : public CalibratorDownload {
public:
    explicit UpdateChannelDownload(std::shared_ptr<sdk::SoftwareUpdateInformation> channel)
        : channel_(std::move(channel)) {}
    // The product's channel of the calibrator.
    static std::shared_ptr<UpdateChannelDownload> product();

    void checkUpdate() override { channel_->checkUpdateAsync(); }
    // Without a package from the check, a failure at once instead of an empty download, saying whether
    // the check is still running, failed (it is tried again) or found nothing.
    void softwareUpdate() override;
    void cancel() override { channel_->cancelInstallation(); }
    sdk::Published<bool>& showDownloadProgress() override { return channel_->showDownloadProgress; }
    sdk::Published<double>& downloadProgress() override { return channel_->downloadProgress; }
    sdk::Published<std::optional<std::string>>& failure() override { return channel_->installFailure; }
    sdk::Published<bool>& isVerifying() override { return channel_->isVerifying; }

private:
    std::shared_ptr<sdk::SoftwareUpdateInformation> channel_;
};

// The colour-calibration page apart from its widgets: the mode buttons and the choice, "Start
// Calibration", the calibrator's download offer and progress, and the colours per look. Main thread.
class ColorCalibrationPageModel {
public:
    ColorCalibrationPageModel(std::shared_ptr<ColorCalibrationController> controller, ThemeManager theme,
                              std::shared_ptr<CalibratorDownload> download,
                              std::shared_ptr<platform::DispatchQueue> mainQueue);
    // The page is gone (the user went elsewhere): its download ends as a cancel ends it, so no installer
    // opens later where the user cannot see it coming.
    ~ColorCalibrationPageModel();
    ColorCalibrationPageModel(const ColorCalibrationPageModel&) = delete;
    ColorCalibrationPageModel& operator=(const ColorCalibrationPageModel&) = delete;

    ThemeManager theme() const { return theme_; }
    bool pageEnabled() const { return controller_->isDeviceConnected.get(); }
    // One button per mode of the controller once it has read the monitor, whenever the page was built.
    std::size_t buttonCount() const;
    bool isSelected(std::size_t position) const { return controller_->selectedItem.get() == int(position); }
    bool startEnabled() const { return controller_->isEnableDownload.get(); }

    // The page came on screen.
    void appear();
    // The same button again chooses nothing.
    void tapMode(std::size_t position);
    void tapStart();
    bool isOfferOpen() const { return offerOpen_; }
    void offerCancel() { offerOpen_ = false; }
    // Closes the offer; the download starts 0.3 s later.
    void offerDownload();
    bool isProgressShown() const { return download_->showDownloadProgress().get(); }
    void progressCancel();
    // The failure of the last download, shown once the progress dialog closed, until dismissed.
    const std::optional<std::string>& failureMessage() const { return download_->failure().get(); }
    bool isFailureShown() const { return failureMessage().has_value() && !isProgressShown(); }
    // A download asked for while the list is still being fetched has not failed: its sheet says so.
    std::string_view failureTitle() const {
        return failureMessage() == kCheckingCalibratorMessage ? kCheckingCalibratorTitle
                                                              : kDownloadFailedTitle;
    }
    void dismissFailure();
    CalibratorDownload& download() const { return *download_; }
    ColorCalibrationController& controller() const { return *controller_; }

    struct Colors {
        ColorRef title;
        ColorRef description;
        ColorRef note;
    };
    Colors colors() const { return colorsFor(theme_); }
    static Colors colorsFor(ThemeManager theme);

private:
    std::shared_ptr<ColorCalibrationController> controller_;
    ThemeManager theme_;
    std::shared_ptr<CalibratorDownload> download_;
    QueueTimer downloadDelay_;
    bool offerOpen_ = false;
};

}  // namespace lumora::calibration
