/*
 * Shows a plain window with a title and one label that lists the monitors, rewritten whenever the
 * published device list changes.
 */
#include "lumora/app/placeholder_window.h"

#include <QLabel>
#include <QVBoxLayout>

#include "lumora/app/app_delegate.h"

namespace lumora::app {

PlaceholderWindow::PlaceholderWindow(std::shared_ptr<DevicesViewModel> devices)
    : devices_(std::move(devices)) {
    setWindowTitle(QString::fromUtf8(AppDelegate::kMainWindowTitle));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QString::fromUtf8(AppDelegate::kMainWindowTitle), this);
    QFont font = title->font();
    font.setPointSize(font.pointSize() + 6);
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title);
    list_ = new QLabel(this);
    list_->setObjectName("MonitorList");
    layout->addWidget(list_);
    layout->addStretch();
    resize(480, 320);
    // Filled once by hand, so that monitors found before the window existed show without waiting
    // for a change.
    showDevices(devices_->deviceList.get());
    observer_ = devices_->deviceList.observe([this](const auto& list) { showDevices(list); });
}

QString PlaceholderWindow::monitorText() const { return list_->text(); }

void PlaceholderWindow::showDevices(const std::vector<sdk::LumoraDevicePtr>& devices) {
    if (devices.empty()) {
        list_->setText(QStringLiteral("No monitor found"));
        return;
    }
    QString text;
    for (const auto& device : devices) {
        const auto id = device->deviceInformation().find("DisplayId");
        text += QString::fromStdString(device->deviceName());
        // The display number is optional: a monitor without a DisplayId entry is listed by its
        // name alone.
        if (id != device->deviceInformation().end()) {
            text += QStringLiteral(" (display %1)").arg(QString::fromStdString(id->second));
        }
        text += '\n';
    }
    // Trimming drops the line break after the last monitor: two monitors give two lines and no
    // empty third one.
    list_->setText(text.trimmed());
}

}  // namespace lumora::app
