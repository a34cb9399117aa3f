#pragma once

#include <QWidget>
#include <vector>

#include "lumora/contract/observable.h"
#include "lumora/uikit/color_asset.h"

namespace lumora::sdk {

class ThemeEnvironment;

// One mark of a step indicator: the current step is a bar, every other step a dot.
struct StepMark {
    bool current = false;
    double width = 0;
    double height = 0;
    double cornerRadius = 0;
    ColorAsset fill = ColorAsset::otherStepColor;
};

// The marks for `totalSteps` steps with the step `currentStep` (from 0) as the bar; a current step
// outside the range gives dots only, a count of 0 or less gives no mark.
std::vector<StepMark> stepMarks(int currentStep, int totalSteps);

// The kit's step indicator: the marks in a row, 8 points apart, aligned on their bottom edges, in the
// colours of the current look (redrawn when it changes). Main thread only.
class StepView : public QWidget {
public:
    static constexpr double kSpacing = 8;

    StepView(ThemeEnvironment& theme, int currentStep, int totalSteps, QWidget* parent = nullptr);

    const std::vector<StepMark>& marks() const { return marks_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ThemeEnvironment& theme_;
    std::vector<StepMark> marks_;
    Connection themeConnection_;
};

}  // namespace lumora::sdk
