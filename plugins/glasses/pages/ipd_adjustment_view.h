#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "lumora/contract/bundle.h"
#include "lumora/contract/observable.h"
#include "lumora/platform/dispatch.h"
#include "model/ipd_adjustment.h"

class QLabel;

namespace lumora::sdk {
class ThemeEnvironment;
class KitButton;
}  // namespace lumora::sdk

namespace lumora::veyra {

class ImageButton;
class RangeSlider;

// The full-screen IPD adjustment: the timed introduction (with the tutorial), the 1920 x 1080
// adjustment canvas scaled to the width it fills, and the closing screen (with the tutorial), over a
// black veil. Everything it sends and stores goes through its IpdAdjustment. Main thread only.
class IpdAdjustmentView : public QWidget {
public:
    // `timerQueue` carries the introduction's ticks; `bundle` holds the arrow images, `ownBundle`
    // (the plug-in's own resources, see pluginOwnBundle) the reference image.
    IpdAdjustmentView(sdk::ThemeEnvironment& theme, GlassesSettings& settings, VeyraIPC& channel,
                      std::shared_ptr<platform::DispatchQueue> timerQueue, sdk::BundlePtr bundle,
                      sdk::BundlePtr ownBundle, bool showTutorial, std::function<void()> onClose,
                      QWidget* parent = nullptr);
    ~IpdAdjustmentView() override;

    IpdAdjustment& adjustment() { return adjustment_; }
    RangeSlider& slider() const { return *slider_; }
    ImageButton& leftArrow() const { return *left_; }
    ImageButton& rightArrow() const { return *right_; }
    sdk::KitButton& confirmButton() const { return *confirm_; }
    sdk::KitButton& tutorialButton() const { return *tutorial_; }
    QWidget& canvas() const { return *canvas_; }
    QLabel& titleLabel() const { return *title_; }
    QLabel& referenceLabel() const { return *reference_; }
    QLabel& introLabel() const { return *introText_; }
    QLabel& countLabel() const { return *count_; }
    QLabel& finishedLabel() const { return *finishedText_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void layoutCanvas();

    sdk::ThemeEnvironment& theme_;
    IpdAdjustment adjustment_;
    QWidget* intro_;
    QLabel* introText_;
    QLabel* count_;
    QWidget* canvas_;
    QLabel* title_;
    QLabel* reference_;
    QImage referenceImage_;
    ImageButton* left_;
    ImageButton* right_;
    RangeSlider* slider_;
    sdk::KitButton* confirm_;
    QWidget* finished_;
    QLabel* finishedText_;
    sdk::KitButton* tutorial_;
    double laidOutScale_ = 0;
    sdk::Connection changed_;
    sdk::Connection themeConnection_;
};

}  // namespace lumora::veyra
