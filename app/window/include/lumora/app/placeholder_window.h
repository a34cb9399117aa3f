#pragma once

#include <QWidget>
#include <memory>

#include "lumora/app/devices_view_model.h"
#include "lumora/contract/observable.h"

class QLabel;

namespace lumora::app {

// The main window until its pages exist: the application's title and the monitors found. GUI thread.
class PlaceholderWindow final : public QWidget {
public:
    explicit PlaceholderWindow(std::shared_ptr<DevicesViewModel> devices);

    QString monitorText() const;

private:
    void showDevices(const std::vector<sdk::LumoraDevicePtr>& devices);

    std::shared_ptr<DevicesViewModel> devices_;
    QLabel* list_ = nullptr;
    sdk::Connection observer_;
};

}  // namespace lumora::app
