/*
 * Paints the sidebar's feature and fixed buttons and describes them to the focus ring and
 * assistive technology. Each paint asks the look functions for the state's assets, resolves them
 * against the current theme and draws at fixed coordinates that match the size set in the
 * constructor. Both classes hand their selected_ member by reference to describeSidebarButton(),
 * so painting and the reported checked state read the same value.
 */
#include "sidebar_buttons.h"

#include <QPainter>

#include "lumora/app/sidebar_button_look.h"
#include "lumora/uikit/control_description.h"
#include "lumora/uikit/focus_ring.h"
#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/theme_environment.h"
#include "window_image.h"

namespace lumora::app {
namespace {

// Keeps the colour stops of the vertical gradient and only turns its axis: for the 240 x 48 box it
// runs from (0, 0) to (240, 0).
QLinearGradient horizontal(const sdk::Gradient& gradient, const QRectF& box) {
    QLinearGradient result = sdk::verticalGradient(gradient, box);
    result.setStart(box.topLeft());
    result.setFinalStop(box.topRight());
    return result;
}

}  // namespace

// `selected` is kept by reference and read whenever the state is asked for, so it must live as
// long as the button's description; both callers pass their own member.
void describeSidebarButton(sdk::ThemedButton& button, const bool& selected) {
    const double inset = sdk::kFocusRingGap + sdk::kFocusRingWidth;
    // The shape is worked out from the button's rectangle at each call, so it follows the button's
    // size.
    sdk::setFocusRingShape(button, [&button, inset] {
        return sdk::FocusRingShape{QRectF(button.rect()).adjusted(inset, inset, -inset, -inset), 0};
    });
    sdk::ControlDescription description;
    description.checked = [&selected] { return std::optional(selected); };
    sdk::describeControl(button, std::move(description));
}

SidebarItemButton::SidebarItemButton(sdk::ThemeEnvironment& theme, const sdk::FeatureInfo& feature,
                                     bool selected, QWidget* parent)
    : ThemedButton(theme, sdk::toQString(feature.featureName), parent),
      icons_(feature.themedFeatureIconSet),
      selected_(selected) {
    setFixedSize(240, 48);
    // Passes the member and not the parameter `selected`, which ends with the constructor.
    describeSidebarButton(*this, selected_);
}

SidebarFixedButton::SidebarFixedButton(sdk::ThemeEnvironment& theme, const QString& label,
                                       std::vector<sdk::ThemedFixedIconSet> icons, QWidget* parent)
    : ThemedButton(theme, label, parent), icons_(std::move(icons)) {
    setFixedSize(240, 49);
    describeSidebarButton(*this, selected_);
}

void SidebarFixedButton::setSelected(bool selected) {
    const bool changed = selected_ != selected;
    // Stored before controlStateChanged(), so whoever reads the checked state in response gets the
    // new value. Setting the same value again repaints but announces nothing.
    selected_ = selected;
    update();
    if (changed) sdk::controlStateChanged(*this);
}

sdk::ImageRef fallbackIcon(bool selected) { return {selected ? "xmark.app" : "xmark", nullptr}; }

void SidebarItemButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const SidebarItemLook look = sidebarItemLook(configuration(), selected_);
    const QRectF box(0, 0, 240, 48);
    painter.fillRect(box, horizontal(theme().themedGradient(look.background), box));
    painter.fillRect(QRectF(0, 0, 3, 48), sdk::toQColor(theme().themedColor(look.indicator)));
    // The 24-pixel icon is centred in the height of 48, and the text starts 16 pixels after it, at
    // 23 + 24 + 16 = 63, leaving 177 of the 240 for the label.
    const QRectF iconBox(23, 12, 24, 24);
    // A null fallback is passed on purpose: a missing icon set and a picture that comes out null
    // both end in the symbol image below.
    const auto set =
        sdk::iconSetForLook(icons_, theme().currentTheme(), std::shared_ptr<sdk::SidebarButtonIconSet>());
    const QPixmap icon =
        set ? imageOf(look.selectedIcon ? set->selectedIcon.get() : set->defaultIcon.get()) : QPixmap();
    painter.setPen(sdk::toQColor(theme().themedColor(look.foreground)));
    painter.drawPixmap(iconBox.toRect(), icon.isNull() ? imageOf(fallbackIcon(look.selectedIcon)) : icon);
    painter.setFont(sdk::kitFont(14));
    painter.drawText(QRectF(63, 0, 177, 48), Qt::AlignVCenter | Qt::AlignLeft, text());
}

void SidebarFixedButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Made once at the first paint and shared by the fixed buttons; it stands in when no icon set
    // fits the look, since `*set` is dereferenced below.
    static const auto fallback = std::make_shared<sdk::SidebarFixedButtonIconSet>(
        sdk::ImageRef{"questionmark", nullptr}, sdk::ImageRef{"questionmark", nullptr},
        sdk::ImageRef{"questionmark", nullptr}, sdk::ImageRef{"questionmark", nullptr},
        sdk::ImageRef{"questionmark", nullptr});
    const auto set = sdk::iconSetForLook(icons_, theme().currentTheme(), fallback);
    const SidebarFixedLook look = sidebarFixedLook(configuration(), selected_, *set);
    const QPixmap icon = imageOf(look.icon);
    painter.setPen(sdk::toQColor(theme().themedColor(look.foreground)));
    double x = 8;
    if (!icon.isNull()) {
        // Placed by its size in device-independent pixels: an "@2x" picture has twice as many pixels.
        const QSizeF size = icon.deviceIndependentSize();
        // Centred in the height of 49, so a picture 32 high sits at y = 8.5. The label follows the
        // picture's width: 32 wide puts it at x = 40.
        painter.drawPixmap(QRectF(QPointF(x, (49 - size.height()) / 2.0), size), icon, QRectF(icon.rect()));
        x += size.width();
    } else {
        // Without a picture a drawn "?" takes a 32-wide slot, so the label starts at x = 40 here
        // too.
        painter.setFont(sdk::kitFont(16));
        painter.drawText(QRectF(x, 0, 32, 49), Qt::AlignCenter, "?");
        x += 32;
    }
    painter.setFont(sdk::kitFont(14));
    painter.drawText(QRectF(x, 0, 240 - x, 49), Qt::AlignVCenter | Qt::AlignLeft, text());
}

std::vector<sdk::ThemedFixedIconSet> fixedIcons(const std::string& stem) {
    struct LookFolder {
        sdk::ThemeKey key;
        const char* folder;
    };
    std::vector<sdk::ThemedFixedIconSet> sets;
    for (const LookFolder& look :
         {LookFolder{sdk::ThemeKey::velmorTheme, "velmor/"}, LookFolder{sdk::ThemeKey::qorTheme, "qor/"},
          LookFolder{sdk::ThemeKey::standardTheme, "standard/"}}) {
        // Builds names such as "velmor/kavo_qnc_sidebar_icon_faq_s". The first and last pictures
        // of a set share the "n" file.
        auto image = [&stem, &look](const char* state) {
            return windowImage(std::string(look.folder) + "kavo_qnc_sidebar_icon_" + stem + "_" + state);
        };
        sets.push_back({look.key, std::make_shared<sdk::SidebarFixedButtonIconSet>(
                                      image("n"), image("s"), image("p"), image("h"), image("n"))});
    }
    return sets;
}

}  // namespace lumora::app
