#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QWidget>

#include "lumora/contract/bundle.h"
#include "lumora/contract/observable.h"
#include "model/image_mode.h"
#include "pages/settings_look.h"

class QLabel;

namespace lumora::sdk {
class ThemeEnvironment;
}

namespace lumora::veyra {

class ImageModeSlider;

// The colours of an image-mode card in one look.
struct ImageModeCardColors {
    QColor fill;
    QColor border;
    QColor disc;  // the selection column's click target, nearly invisible in two looks
    QColor ring;
    QColor dot;
};
ImageModeCardColors imageModeCardColors(SettingsLook look);

// The selection column of a card: a disc as large as the column allows, which takes clicks over its
// whole area, the 21-point ring and, on the selected card, the 14-point dot.
class ImageModeSelectButton : public QAbstractButton {
public:
    static constexpr int kWidth = 84;

    ImageModeSelectButton(sdk::ThemeEnvironment& theme, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    // The disc: centred, its diameter the smaller of the column's width and height.
    QRectF disc() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    sdk::ThemeEnvironment& theme_;
    bool selected_ = false;
};

// One image mode's card on the Display Settings page: selection column, divider, icon, title and
// description, the brightness slider and, on the eye-care card, the filter slider. Only the selected
// card's sliders are enabled. Main thread only.
class ImageModeSubView : public QWidget {
public:
    static constexpr int kWidth = 968;

    // `icons` is the bundle of the mode icons.
    ImageModeSubView(sdk::ThemeEnvironment& theme, const ImageModeModel& model,
                     ImageModeController& controller, sdk::BundlePtr icons, int cardHeight,
                     QWidget* parent = nullptr);
    ~ImageModeSubView() override;

    const ImageModeModel& model() const { return model_; }
    ImageModeSelectButton& selectButton() const { return *select_; }
    QLabel& descriptionLabel() const { return *description_; }
    ImageModeSlider& brightnessSlider() const { return *brightness_; }
    // None on the cards without a filter.
    ImageModeSlider* filterSlider() const { return filter_; }
    // The icon shown: chosen by the look each time the card comes on screen.
    const QImage& iconImage() const { return iconImage_; }

    // Shows the controller's values and selection.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    sdk::ThemeEnvironment& theme_;
    const ImageModeModel& model_;
    ImageModeController& controller_;
    sdk::BundlePtr icons_;
    ImageModeSelectButton* select_;
    QLabel* icon_;
    QLabel* title_;
    QLabel* description_;
    ImageModeSlider* brightness_;
    ImageModeSlider* filter_ = nullptr;
    QImage iconImage_;
    sdk::Connection themeConnection_;
};

}  // namespace lumora::veyra
