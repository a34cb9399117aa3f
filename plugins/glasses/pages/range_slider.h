#pragma once

#include <QColor>
#include <QWidget>
#include <functional>

#include "lumora/contract/observable.h"
#include "model/range_value.h"
#include "pages/settings_look.h"

namespace lumora::sdk {
class ThemeEnvironment;
}

namespace lumora::veyra {

// The sliders of the plug-in: the compact viewing-distance slider (value text, "Close" and
// "Distant"), the large IPD slider ("Min" and "Max") and the image-mode cards' slider (whole-number
// value text, no captions, disabled on cards not selected, hover over the whole track area).
enum class SliderSize { compact, large, imageMode };

// The colours of a slider in one look, with or without the pointer over the thumb.
struct SliderColors {
    QColor title;  // the title, and the value text of the compact slider
    QColor caption;
    QColor track;
    QColor fill;
    QColor thumbFill;
    QColor thumbRing;
    QColor centreDot;
};
// Only the image-mode slider has disabled colours.
SliderColors sliderColors(SliderSize size, SettingsLook look, bool hovering, bool enabled = true);

// A slider over a range with a step grid: a click on the strip sets the value at its release, a drag
// of the thumb sets it on every move once the pointer has gone 10 points. It takes the focus from Tab
// and a click; the kit's slider keys choose a value on the same grid (a step, a tenth of the range, an
// end). It only reports values through onValueChosen; the owner stores them and sets the value shown.
// Assistive technology meets it as a slider named by its title. Main thread only.
class RangeSlider : public QWidget {
public:
    RangeSlider(sdk::ThemeEnvironment& theme, SliderSize size, QString title, SliderRange range,
                double trackWidth, bool showStep, QWidget* parent = nullptr);

    void setValue(double value);
    double value() const { return value_; }
    // The drawing's scale; geometry and fonts grow with it, values stay those of the unscaled track.
    void setScale(double scale);
    double scale() const { return scale_; }

    bool isHovering() const { return hovering_; }
    // Where the track starts and how far its centre line lies from the top, in widget pixels, so
    // that callers and tests can aim at a value.
    QPointF trackStart() const;
    double trackLength() const { return trackWidth_ * scale_; }
    // The space the thumb needs beyond either end of the track, in widget pixels.
    double overhang() const;

    std::function<void(double)> onValueChosen;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    const struct SliderMetrics& metrics() const;
    void updateSize();
    double pointsAlongTrack(const QPointF& position) const;
    bool onThumb(const QPointF& position) const;
    bool hovers(const QPointF& position) const;
    bool onClickArea(const QPointF& position) const;
    void choose(const QPointF& position);
    // Reports `value` (snapped and kept in range) unless it is the value shown.
    void chooseValue(double value);
    QRectF thumbBox() const;
    void setHovering(bool hovering);

    sdk::ThemeEnvironment& theme_;
    const SliderSize size_;
    const QString title_;
    const SliderRange range_;
    const double trackWidth_;
    const bool showStep_;
    double value_ = 0;
    double scale_ = 1.0;
    bool hovering_ = false;
    enum class Press { none, track, thumb } press_ = Press::none;
    QPointF pressAt_;
    bool dragging_ = false;
    sdk::Connection themeConnection_;
};

}  // namespace lumora::veyra
