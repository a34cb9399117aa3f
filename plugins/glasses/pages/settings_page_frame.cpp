/*
 * Lays out the fixed canvas of a settings page and, when settings are given, the dimming notice
 * above it. The frame paints the background itself, a single child holds the title, subtitle and
 * content column, and the notice is a later sibling of that child. Theme changes reach the labels
 * and background through one connection, while the notice shows and hides itself by the stored
 * key.
 */
#include "pages/settings_page_frame.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "lumora/uikit/focus_order.h"
#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/theme_environment.h"
#include "lumora/uikit/theme_environment_qt.h"
#include "model/glasses_settings.h"

namespace lumora::veyra {

LayoutInactiveNotice::LayoutInactiveNotice(GlassesSettings& settings, QWidget* page)
    : QWidget(page), settings_(settings) {
    // No layout manages the notice, so its place is set by hand; this fits because the page has
    // the same fixed size.
    setGeometry(0, 0, SettingsPageFrame::kWidth, SettingsPageFrame::kHeight);
    // It takes the keys of the page beneath from Tab as it takes their clicks.
    sdk::setFocusCover(*this);
    connection_ = settings_.observe(GlassesKey::veyraIsEnable, [this] { follow(); });
    // Sets the first state from the stored value, without waiting for the key to change.
    follow();
}

void LayoutInactiveNotice::follow() { setVisible(!settings_.boolValue(GlassesKey::veyraIsEnable)); }

void LayoutInactiveNotice::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.5));
    painter.setFont(sdk::kitFont(24));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignCenter, pageText(kText));
}

// The controls beneath must not see any of the pointer's input.
void LayoutInactiveNotice::mousePressEvent(QMouseEvent* event) { event->accept(); }
// Qt passes an ignored mouse or wheel event on to the parent widget; accepting it ends its way
// here.
void LayoutInactiveNotice::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void LayoutInactiveNotice::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }
void LayoutInactiveNotice::wheelEvent(QWheelEvent* event) { event->accept(); }

SettingsPageFrame::SettingsPageFrame(sdk::ThemeEnvironment& theme, GlassesSettings* settings,
                                     const std::string& title, const std::string& subtitle, QWidget* parent,
                                     double subtitleSize, int subtitleGap)
    : QWidget(parent), theme_(theme) {
    setFixedSize(kWidth, kHeight);
    sdk::withThemeEnvironment(*this, theme_);
    // Everything the page shows lives in one child made before the notice, so the notice, a later
    // sibling, stays on top of content added or rebuilt at any time.
    auto* content = new QWidget(this);
    content->setGeometry(0, 0, kWidth, kHeight);
    auto* outer = new QVBoxLayout(content);
    // The right margin is what the inset and content leave of the canvas: 1040 - 36 - 968 = 36,
    // the same as on the left.
    outer->setContentsMargins(kInsetLeading, kInsetTop, kWidth - kInsetLeading - kContentWidth, 0);
    outer->setSpacing(0);
    title_ = new QLabel(pageText(title), content);
    title_->setFont(sdk::kitFont(24));
    subtitle_ = new QLabel(pageText(subtitle), content);
    subtitle_->setFont(sdk::kitFont(subtitleSize));
    outer->addWidget(title_);
    outer->addSpacing(subtitleGap);
    outer->addWidget(subtitle_);
    column_ = new QVBoxLayout;
    column_->setSpacing(0);
    column_->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(column_);
    // Takes the height left over, so title and content stay packed at the top when a page fills
    // only part of the canvas.
    outer->addStretch(1);
    if (settings) {
        notice_ = new LayoutInactiveNotice(*settings, this);
    }
    // The callback runs once during this call, so both labels must exist by now. The subtitle is
    // checked against the page background of the new look, which is why its colour is worked out
    // again on each change.
    themeConnection_ = followTheme(theme_, [this] {
        setTextColor(*title_, sdk::toQColor(theme_.themedColor(sdk::ColorAsset::textPrimaryColor)));
        setSecondaryTextColor(*subtitle_, theme_, pageBackgroundColor(settingsLook(theme_)));
        update();
    });
}

void SettingsPageFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), pageBackgroundColor(settingsLook(theme_)));
}

}  // namespace lumora::veyra
