#pragma once

#include <memory>

#include "lumora/uikit/button_styles.h"
#include "lumora/uikit/themed_button.h"

namespace lumora::sdk {

// A push button drawn by a ButtonStyle, sized to the style's box.
class KitButton : public ThemedButton {
public:
    KitButton(ThemeEnvironment& theme, const QString& label, std::unique_ptr<ButtonStyle> style,
              QWidget* parent = nullptr);

    // Callers that change what the style shows (a selection) build a new style and hand it here.
    void setButtonStyle(std::unique_ptr<ButtonStyle> style);
    const ButtonStyle& buttonStyle() const { return *style_; }

    ButtonLook currentLook() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateSize();

    std::unique_ptr<ButtonStyle> style_;
};

}  // namespace lumora::sdk
