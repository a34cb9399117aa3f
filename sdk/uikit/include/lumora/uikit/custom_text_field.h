#pragma once

#include <QAbstractButton>
#include <QWidget>

#include "lumora/uikit/custom_text_field_style.h"

class QLineEdit;

namespace lumora::sdk {

// A text input in the kit's look (CustomTextFieldStyle): the field box at the top of the widget and,
// while the input is invalid, the red message 20 points under it, for which the widget keeps room.
// The clear button shows while the input has keyboard focus and only runs the style's action, which
// Escape runs as well (the button is no stop of its own for Tab). Main thread only.
class CustomTextField : public QWidget {
public:
    static constexpr double kMessageHeight = 18;

    CustomTextField(CustomTextFieldStyle style, QWidget* parent = nullptr);

    // The caller rebuilds the style when validity or the message change.
    void setStyle(CustomTextFieldStyle style);
    const CustomTextFieldStyle& style() const { return style_; }

    QLineEdit* lineEdit() const { return edit_; }
    // What assistive technology calls the input (the label beside it).
    void setTitle(const QString& title);
    QAbstractButton* clearButton() const { return clear_; }
    bool isHovered() const { return hovered_; }
    bool isFocused() const { return focused_; }
    // What the pointer and the keyboard focus set; public so that a gallery can show those looks.
    void setHovered(bool hovered);
    void setFocused(bool focused);

    TextFieldLook currentLook() const { return style_.look(isEnabled(), hovered_, focused_); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyLook();

    CustomTextFieldStyle style_;
    QLineEdit* edit_;
    QAbstractButton* clear_;
    bool hovered_ = false;
    bool focused_ = false;
};

// Shows a placeholder behind a view while a condition holds; the placeholder is always laid out, so it
// keeps its space while invisible. Takes ownership of both widgets.
class PlaceholderView : public QWidget {
public:
    PlaceholderView(QWidget* view, bool when, Qt::Alignment alignment, QWidget* placeholder,
                    QWidget* parent = nullptr);

    void setWhen(bool when);
    bool when() const { return when_; }
    QWidget* view() const { return view_; }
    QWidget* placeholderWidget() const { return placeholder_; }

private:
    QWidget* view_;
    QWidget* placeholder_;
    bool when_;
};

// `view` with the placeholder that `builder` makes behind it, shown while `when` is true.
PlaceholderView* placeholder(QWidget* view, bool when, Qt::Alignment alignment,
                             const std::function<QWidget*()>& builder);

}  // namespace lumora::sdk
