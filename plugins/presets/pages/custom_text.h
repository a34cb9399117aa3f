#pragma once

#include <QWidget>

#include "lumora/contract/observable.h"
#include "lumora/uikit/color_asset.h"

namespace lumora::sdk {
class ThemeEnvironment;
}

namespace lumora::presets {

// A line of text in the rows' text style: the kit's font at 14 points (bold for the cards' headings) in
// the look's slider text colour, redrawn when the look changes. Main thread only.
class CustomText : public QWidget {
public:
    static constexpr double kFontSize = 14;

    CustomText(sdk::ThemeEnvironment& theme, QString text, Qt::Alignment alignment, QWidget* parent = nullptr,
               bool bold = false);

    const QString& text() const { return text_; }
    // Another size and colour role (the page's titles).
    void setLook(double fontSize, sdk::ColorAsset role);
    void setText(const QString& text);
    // A text wider than its frame shows elided (a fixed column) rather than widening the frame.
    void setElided(bool elides);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont textFont() const;
    void updateMinimumSize();

    sdk::ThemeEnvironment& theme_;
    QString text_;
    Qt::Alignment alignment_;
    bool bold_;
    bool elides_ = false;
    double fontSize_ = kFontSize;
    sdk::ColorAsset role_ = sdk::ColorAsset::sliderTextForegroundColor;
    sdk::Connection themeConnection_;
};

}  // namespace lumora::presets
