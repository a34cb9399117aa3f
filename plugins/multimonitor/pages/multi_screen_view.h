#pragma once

#include <QWidget>
#include <memory>

#include "pages/multi_screen_page_model.h"

class QLabel;
class QPushButton;
class QStackedWidget;

namespace lumora::multimonitor {

// The root page of "MultiScreen": title, mode tabs by the monitor's flags, the active mode page and
// "Apply". Every decision comes from the page model; the widgets show what it says. GUI thread.
class MultiScreenView final : public QWidget {
public:
    MultiScreenView(std::shared_ptr<MultiScreenController> controller, ThemeManager theme,
                    sdk::BundlePtr bundle, AlertPresenter alert);
    ~MultiScreenView() override;

    MultiScreenPageModel& model() { return model_; }
    QPushButton* applyButton() const { return apply_; }
    // Re-reads the model into the widgets.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::shared_ptr<MultiScreenController> controller_;
    ThemeManager theme_;
    sdk::BundlePtr bundle_;
    MultiScreenPageModel model_;
    std::vector<sdk::Connection> connections_;
    std::vector<std::pair<MultiScreenMode, QPushButton*>> tabs_;
    QStackedWidget* modes_ = nullptr;
    QLabel* hotkeyText_ = nullptr;
    QPushButton* apply_ = nullptr;
};

}  // namespace lumora::multimonitor
