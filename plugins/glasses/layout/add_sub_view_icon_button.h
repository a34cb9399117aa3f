#pragma once

#include <QPainter>

#include "lumora/uikit/color.h"
#include "lumora/uikit/themed_button.h"

namespace lumora::veyra {

// The round add-screen icon of the layout editors: a 24-point ring over a disc with a 12-point plus
// sign; the button's label is never shown. Disabled buttons show the disabled disc and plus colours.
struct AddSubViewIconButtonStyle {
    struct Look {
        sdk::Color ring;
        sdk::Color fill;
        sdk::Color plus;
    };
    static constexpr double kRingDiameter = 24;
    static constexpr double kRingWidth = 2;
    static constexpr double kPlusLength = 12;
    static constexpr double kPlusThickness = 2;

    Look look(const sdk::ThemeEnvironment& theme, bool isEnabled) const;
    void paint(QPainter& painter, const QPointF& centre, const Look& look) const;
};

// A button drawn in AddSubViewIconButtonStyle, sized to the ring and its stroke. Main thread only.
class AddSubViewIconButton : public sdk::ThemedButton {
public:
    explicit AddSubViewIconButton(sdk::ThemeEnvironment& theme, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace lumora::veyra
