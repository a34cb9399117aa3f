#pragma once

#include <QWidget>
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

    std::shared_ptr<SettingsPageModel> model_;
    sdk::ThemeEnvironment& theme_;
    bool appeared_ = false;
    std::vector<sdk::Connection> connections_;
};

}  // namespace lumora::app
