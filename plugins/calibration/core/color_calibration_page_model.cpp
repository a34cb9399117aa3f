#include "color_calibration_page_model.h"

namespace lumora::calibration {
namespace {

constexpr std::chrono::milliseconds kDownloadDelay{300};

}  // namespace

std::shared_ptr<UpdateChannelDownload> UpdateChannelDownload::product() {
    return std::make_shared<UpdateChannelDownload>(
        sdk::SoftwareUpdateInformation::create("Chromaset/UpdateInformation.txt", false, false));
}

void UpdateChannelDownload::cancel() {
    if (const auto task = channel_->currentDownloadTask.get()) {
        task->cancel();
    }
    if (const auto task = channel_->updateTask.get()) {
        task->cancel();
    }
}

ColorCalibrationPageModel::ColorCalibrationPageModel(std::shared_ptr<ColorCalibrationController> controller,
                                                     ThemeManager theme,
                                                     std::shared_ptr<CalibratorDownload> download,
                                                     std::shared_ptr<platform::DispatchQueue> mainQueue)
    : controller_(std::move(controller)),
      theme_(theme),
      download_(std::move(download)),
      downloadDelay_(std::move(mainQueue)) {}

std::size_t ColorCalibrationPageModel::buttonCount() const {
    return controller_->isInitUserConfigCompleted.get() ? controller_->calibrationModes.get().size() : 0;
}

void ColorCalibrationPageModel::appear() {
    controller_->loadCapabilities(theme_);
    download_->checkUpdate();
}

void ColorCalibrationPageModel::tapMode(std::size_t position) {
    const int index = static_cast<int>(position);
    controller_->selectedItem.set(controller_->selectedItem.get() == index ? -1 : index);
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
    downloadDelay_.once(kDownloadDelay, [download = download_] { download->softwareUpdate(); });
}

void ColorCalibrationPageModel::progressCancel() {
    download_->cancel();
    download_->showDownloadProgress().set(false);
}

ColorCalibrationPageModel::Colors ColorCalibrationPageModel::colors() const {
    switch (theme_) {
        case ThemeManager::QOR:
            return {{"White#FFFFFF"}, {"White#FFFFFF"}, {"White#FFFFFF", 0.7}};
        case ThemeManager::Standard:
            return {{"Black#000000"}, {"Black#000000"}, {"Black#000000"}};
        case ThemeManager::Velmor:
            break;
    }
    return {{"Brown#CDAC83"}, {"White#FFFFFF"}, {"Gray#EBEBEB", 0.7}};
}

}  // namespace lumora::calibration
