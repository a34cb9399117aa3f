#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>

#include "lumora/contract/observable.h"
#include "lumora/uikit/binding.h"

class QTextEdit;

namespace lumora::sdk {

class KitButton;
class ThemeEnvironment;

// The kit's modal text popup: a dimmed backdrop over the whole widget and, centred on it, a 900 x 500
// card with a title, a scrolling text and one button. A click on the backdrop closes it without the
// action; the button runs the action, then closes; Escape closes as the backdrop does. Closing sets
// the bound flag to false. Texts are shown verbatim. Main thread only.
class PopupEULAView : public QWidget {
public:
    static constexpr double kCardWidth = 900;
    static constexpr double kCardHeight = 500;
    static constexpr double kTextWidth = 804;
    static constexpr double kTextHeight = 332;

    PopupEULAView(ThemeEnvironment& theme, Binding<bool> isPresented, std::string title, std::string content,
                  std::string buttonTitle, std::function<void()> buttonAction, QWidget* parent = nullptr);

    QRectF cardRect() const;
    QRectF textRect() const;
    KitButton* button() const { return button_; }
    QTextEdit* textArea() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double titleHeight() const;
    void layoutCard();

    ThemeEnvironment& theme_;
    Binding<bool> isPresented_;
    std::string titleText_;
    std::string contentText_;
    std::string buttonTitle_;
    std::function<void()> buttonAction_;
    QTextEdit* text_;
    KitButton* button_;
    Connection themeConnection_;
};

// Lays the view that `content` builds over `view`, at the view's size, while the bound flag is true;
// the builder is called only then. Showing and hiding take effect at once. While shown it holds the
// keyboard (a focus layer): it takes the focus when it shows and gives it back when it goes.
class PopupOverlay : public QWidget {
public:
    PopupOverlay(QWidget& view, Binding<bool> isPresented, std::function<QWidget*()> content);

    QWidget* content() const { return content_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sync();

    Binding<bool> isPresented_;
    std::function<QWidget*()> build_;
    QPointer<QWidget> content_;
    Connection connection_;
};

// Puts a PopupOverlay on `view` (owned by the view) and returns it.
PopupOverlay* popupOverlay(QWidget& view, Binding<bool> isPresented, std::function<QWidget*()> content);

}  // namespace lumora::sdk
