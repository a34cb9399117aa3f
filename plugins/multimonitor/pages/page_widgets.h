#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "lumora/contract/bundle.h"
#include "lumora/uikit/themed_button.h"
#include "pages/page_looks.h"

class QLabel;
class QPainter;
class QScrollArea;
class QVBoxLayout;

namespace lumora::multimonitor {

// A named colour of the bundle at the choice's opacity.
QColor assetColour(const ColourChoice& colour, const sdk::BundlePtr& bundle);
QColor assetColour(const std::string& name, const sdk::BundlePtr& bundle);

// Draws the named image of the bundle at its own size, centred in `frame`.
void paintImage(QPainter& painter, const std::string& name, const sdk::BundlePtr& bundle,
                const QRectF& frame);

// The two L-shaped marks at the bottom corners of a w x h shape, arms of `arm` points.
void paintBottomCornerMarks(QPainter& painter, double width, double height, double arm, const QColor& colour);

// A card's ground (fill, border and, in the gaming look, the bottom corner ticks) over `size`.
struct CardFrame;
void paintCardFrame(QPainter& painter, const CardFrame& frame, const QSizeF& size,
                    const sdk::BundlePtr& bundle);

// A text of the page: the localisation key's text in the system font at `size` points.
enum class TextWeight { light, regular, bold };
QLabel* pageText(const std::string& key, double size, TextWeight weight, const QColor& colour,
                 QWidget* parent);
void setTextColour(QLabel& label, const QColor& colour);

// The vertical scroll area of a mode page: transparent, no horizontal bar, a thin bar in `barColour`;
// no stop of its own for Tab, as the focus moving through its content scrolls it.
QScrollArea* pageScrollArea(const QColor& barColour, QWidget* parent);
// Puts `content` in a page's scroll area, where it stays transparent: QScrollArea::setWidget turns on
// the content's background filling, which for a translucent widget leaves its area unpainted, so the
// panel beneath would never show (and whatever the window held there before would).
void setPageScrollContent(QScrollArea& scroll, QWidget* content);

// A button whose whole look comes from `paint`, given the button's pressed, enabled and hover flags;
// it carries no label of its own, so it says what it chooses to assistive technology (describe). GUI
// thread.
class PaintedButton final : public sdk::ThemedButton {
public:
    using Painter = std::function<void(QPainter&, const sdk::ButtonConfiguration&)>;
    PaintedButton(sdk::ThemeEnvironment& theme, QSize size, Painter paint, QWidget* parent);

    // What the button chooses, and whether it is chosen now (none: nothing to choose, a plain press).
    void describe(const QString& name, std::function<bool()> chosen = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Painter paint_;
};

// The frame of a mode page: the title over a 968 x 396 panel whose band holds the band title (and,
// where the page has one, its switch), then the separator and the page's content. GUI thread.
class ModePanel final : public QWidget {
public:
    ModePanel(const ModePanelLook& look, const sdk::BundlePtr& bundle, const std::string& title,
              const std::string& bandTitle, QWidget* bandTrailing, QWidget* parent);

    // Where the page puts its content, under the separator.
    QVBoxLayout* content() const { return content_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ModePanelLook look_;
    sdk::BundlePtr bundle_;
    QWidget* panel_ = nullptr;
    QWidget* band_ = nullptr;
    QVBoxLayout* content_ = nullptr;
};

}  // namespace lumora::multimonitor
