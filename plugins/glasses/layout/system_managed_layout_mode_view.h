#pragma once

#include <QWidget>
#include <memory>

#include "lumora/contract/observable.h"

class QLabel;
class QPushButton;

namespace lumora::sdk {
class ThemeEnvironment;
}

namespace lumora::veyra {

class DisplaySettingsOpener;

// What the Virtual Screen Setting page shows in extend and clone modes, where the desktop arranges
// the screens: a 968 x 424 panel asking the user to use the system's own settings, with a button
// that opens them. It sends nothing to the glasses and stores nothing. Main thread only.
class SystemManagedLayoutModeView : public QWidget {
public:
    static constexpr int kWidth = 968;
    static constexpr int kHeight = 424;

    // The panel is 968 x 424 whatever `width` and `height` say; nothing reads the visibility.
    SystemManagedLayoutModeView(sdk::ThemeEnvironment& theme, std::shared_ptr<DisplaySettingsOpener> opener,
                                double width, double height, bool isMainScreenVisible,
                                QWidget* parent = nullptr);
    ~SystemManagedLayoutModeView() override;

    QLabel* message() const { return message_; }
    QPushButton* openButton() const { return open_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    sdk::ThemeEnvironment& theme_;
    std::shared_ptr<DisplaySettingsOpener> opener_;
    QLabel* message_ = nullptr;
    QPushButton* open_ = nullptr;
    sdk::Connection themeConnection_;
};

}  // namespace lumora::veyra
