#pragma once

#include <QWidget>

#include "lumora/contract/observable.h"

namespace lumora::sdk {
class ThemeEnvironment;
}

namespace lumora::veyra {

// The plus-shaped marker of a canvas centre: a thin cross over a thicker dark rim, (longSide + 2)
// points square. `shortSide` is kept and not drawn. Main thread only.
class CenterCrossIndicatorView : public QWidget {
public:
    CenterCrossIndicatorView(sdk::ThemeEnvironment& themeProvider, double longSide, double shortSide,
                             QWidget* parent = nullptr);

    double longSide() const { return longSide_; }
    double shortSide() const { return shortSide_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    sdk::ThemeEnvironment& theme_;
    double longSide_;
    double shortSide_;
    sdk::Connection themeConnection_;
};

}  // namespace lumora::veyra
