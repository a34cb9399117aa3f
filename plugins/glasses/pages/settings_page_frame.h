#pragma once

#include <QWidget>
#include <functional>

#include "lumora/contract/observable.h"
#include "pages/settings_look.h"

class QLabel;
class QVBoxLayout;

namespace lumora::sdk {
class ThemeEnvironment;
}

namespace lumora::veyra {

class GlassesSettings;

// The notice over a settings page while no glasses layout is active ("veyraIsEnable" false): it
// covers the whole canvas, takes every click, and follows the stored value at once.
class LayoutInactiveNotice : public QWidget {
public:
    static constexpr const char* kText =
        "Please switch to other Virtual Screen Layout to activate thie function";

    LayoutInactiveNotice(GlassesSettings& settings, QWidget* page);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void follow();

    GlassesSettings& settings_;
    sdk::Connection connection_;
};

// The canvas every settings page shares: 1040 x 788, the look's background, the title and subtitle
// at 36 from the leading edge and 30 from the top, and the page's content below them; with settings
// given, the layout-inactive notice over it all. Main thread only.
class SettingsPageFrame : public QWidget {
public:
    static constexpr int kWidth = 1040;
    static constexpr int kHeight = 788;
    static constexpr int kInsetLeading = 36;
    static constexpr int kInsetTop = 30;
    static constexpr int kContentWidth = 968;

    // Space between the title and the subtitle on most pages; Display and System Settings use 5.
    static constexpr int kSubtitleGap = 15;

    // `settings` null: no notice (pages whose settings apply in every layout).
    SettingsPageFrame(sdk::ThemeEnvironment& theme, GlassesSettings* settings, const std::string& title,
                      const std::string& subtitle, QWidget* parent = nullptr, double subtitleSize = 16,
                      int subtitleGap = kSubtitleGap);

    sdk::ThemeEnvironment& theme() const { return theme_; }
    // The column under the subtitle that holds the page's content.
    QVBoxLayout& column() const { return *column_; }
    LayoutInactiveNotice* notice() const { return notice_; }
    QLabel& titleLabel() const { return *title_; }
    QLabel& subtitleLabel() const { return *subtitle_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    sdk::ThemeEnvironment& theme_;
    QLabel* title_;
    QLabel* subtitle_;
    QVBoxLayout* column_;
    LayoutInactiveNotice* notice_ = nullptr;
    sdk::Connection themeConnection_;
};

}  // namespace lumora::veyra
