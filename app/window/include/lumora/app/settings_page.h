#pragma once

#include <QWidget>
#include <array>
#include <memory>
#include <vector>

#include "lumora/app/settings_page_model.h"

namespace lumora::app {

// The "Application Settings" page, 1040 x 788: update mode, language, look, the brightness-keys
// switch and the service log. Built anew each time the window shows it. Main thread only.
class SettingsPage : public QWidget {
public:
    SettingsPage(std::shared_ptr<SettingsPageModel> model, sdk::ThemeEnvironment& theme,
                 QWidget* parent = nullptr);
    ~SettingsPage() override;

    SettingsPageModel& model() { return *model_; }
    // Marks the stored choices unless this page did already; a page placed while its window was
    // already showing may get no show event of its own.
    void ensureAppeared();

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void build();
    // Records `widget` as a part of block `block` (0 at the top), at its present place in it.
    template <typename Widget>
    Widget* place(int block, Widget* widget);
    void layoutBlocks();

    struct Placed {
        QWidget* widget;
        int block;
        int offset;  // from the block's top
    };

    std::shared_ptr<SettingsPageModel> model_;
    sdk::ThemeEnvironment& theme_;
    bool appeared_ = false;
    std::vector<sdk::Connection> connections_;
    std::vector<Placed> placed_;
    std::array<int, 5> dividers_{};
};

}  // namespace lumora::app
