#pragma once

#include <QTimer>
#include <QWidget>
#include <string>

#include "lumora/contract/theme_key.h"

namespace lumora::sdk {
class ThemeEnvironment;
}

namespace lumora::app {

// The spinner's image in a look: "<look folder>/loading" of the application's bundle.
std::string spinnerImageName(const sdk::ThemeKey& key);

// The busy overlay over the page area: black at half opacity with the spinner turning one degree every
// 10 ms.
class BusyOverlay : public QWidget {
public:
    BusyOverlay(sdk::ThemeEnvironment& theme, QWidget* parent);

protected:
    void showEvent(QShowEvent*) override { timer_.start(); }
    void hideEvent(QHideEvent*) override { timer_.stop(); }  // the angle stays for the next showing
    void mousePressEvent(QMouseEvent*) override {}           // the overlay takes every click
    void paintEvent(QPaintEvent* event) override;

private:
    sdk::ThemeEnvironment& theme_;
    QTimer timer_;
    double rotateDegree_ = 0;
};

}  // namespace lumora::app
