#pragma once

#include <QAbstractButton>

#include "lumora/contract/observable.h"

namespace lumora::sdk {
class ThemeEnvironment;
}

namespace lumora::veyra {

// One tab of a settings page's tab strip: its title centred in the whole frame, which takes the
// clicks, and a 2-point underline along the bottom edge when it is checked. The pressed state is
// not shown. Main thread only.
class TabButton : public QAbstractButton {
public:
    static constexpr int kWidth = 120;
    static constexpr int kHeight = 48;

    TabButton(sdk::ThemeEnvironment& theme, const QString& title, QWidget* parent = nullptr);

    // The underline's height: 2 when checked, 0 (not drawn) otherwise.
    int underlineHeight() const { return isChecked() ? 2 : 0; }
    QColor titleColor() const;

    QSize sizeHint() const override { return {kWidth, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    sdk::ThemeEnvironment& theme_;
    sdk::Connection themeConnection_;
};

// A settings page's tab strip: its tabs in a row from the leading edge, over a 1-point line in
// `cardBorderColor` along the strip's lower edge. A strip taller than the tabs puts the line below
// them, as a divider. Main thread only.
class TabStrip : public QWidget {
public:
    TabStrip(sdk::ThemeEnvironment& theme, int height, QWidget* parent = nullptr);
    TabButton* addTab(const QString& title);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    sdk::ThemeEnvironment& theme_;
    int tabs_ = 0;
    sdk::Connection themeConnection_;
};

}  // namespace lumora::veyra
