#pragma once

#include <QAbstractButton>
#include <memory>

#include "lumora/contract/observable.h"
#include "lumora/uikit/button_styles.h"

namespace lumora::sdk {

class ThemeEnvironment;

// A push button drawn by a ButtonStyle. It keeps the hover flag (which follows the pointer also while
// the button is disabled) and redraws when the look changes. A disabled button runs no action.
// Main thread only.
class KitButton : public QAbstractButton {
public:
    KitButton(ThemeEnvironment& theme, const QString& label, std::unique_ptr<ButtonStyle> style,
              QWidget* parent = nullptr);

    // Callers that change what the style shows (a selection) build a new style and hand it here.
    void setButtonStyle(std::unique_ptr<ButtonStyle> style);
    const ButtonStyle& buttonStyle() const { return *style_; }

    bool isHovered() const { return hovered_; }
    // What the pointer tracking sets; public so that a gallery can show the hovered look.
    void setHovered(bool hovered);

    ButtonConfiguration configuration() const;
    ButtonLook currentLook() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void updateSize();

    ThemeEnvironment& theme_;
    std::unique_ptr<ButtonStyle> style_;
    bool hovered_ = false;
    Connection themeConnection_;
};

}  // namespace lumora::sdk
