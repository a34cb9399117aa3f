/*
 * Draws a row of step marks, the current one wider than the rest. The list is built once, at
 * construction, and both the fixed size and paintEvent walk it with the same spacing. Colours are
 * looked up while painting, so a theme change needs just a repaint.
 */
#include "lumora/uikit/step_view.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/theme_environment.h"

namespace lumora::sdk {

// Steps count from zero. A currentStep out of range highlights no mark, and a total of zero or
// less gives an empty row.
std::vector<StepMark> stepMarks(int currentStep, int totalSteps) {
    std::vector<StepMark> marks;
    for (int index = 0; index < totalSteps; ++index) {
        if (index == currentStep) {
            marks.push_back({true, 16, 4, 4, ColorAsset::currentStepColor});
        } else {
            marks.push_back({false, 5, 5, 2.5, ColorAsset::otherStepColor});
        }
    }
    return marks;
}

StepView::StepView(ThemeEnvironment& theme, int currentStep, int totalSteps, QWidget* parent)
    : QWidget(parent), theme_(theme), marks_(stepMarks(currentStep, totalSteps)) {
    double width = 0;
    double height = 0;
    for (const StepMark& mark : marks_) {
        width += mark.width;
        height = std::max(height, mark.height);
    }
    // size() is unsigned, so size() - 1 would wrap to a huge number on an empty row.
    if (!marks_.empty()) {
        width += kSpacing * static_cast<double>(marks_.size() - 1);
    }
    setFixedSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)));
    themeConnection_ = theme_.observe([this] { update(); });
}

void StepView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    double x = 0;
    for (const StepMark& mark : marks_) {
        // Marks stand on the bottom edge: one 4 high in a widget 5 high starts at y = 1.
        const QRectF box(x, height() - mark.height, mark.width, mark.height);
        painter.setBrush(toQColor(theme_.themedColor(mark.fill)));
        painter.drawRoundedRect(box, mark.cornerRadius, mark.cornerRadius);
        x += mark.width + kSpacing;
    }
}

}  // namespace lumora::sdk
