#pragma once

#include <QWidget>
#include <array>
#include <memory>
#include <vector>

#include "pages/mode_pages.h"
#include "pages/multi_screen_page_model.h"

class QStackedWidget;

namespace lumora::sdk {
class KitButton;
class ThemeEnvironment;
}  // namespace lumora::sdk

namespace lumora::multimonitor {

// The root page of "MultiScreen" (1040 x 788): title, mode tabs by the monitor's flags, the mode
// area (968 x 430) with the page of the selected tab, and "Apply". Every decision comes from the page
// model; the widgets show what it says. The kit's controls read `themeEnvironment`, which the page
// installs on itself. GUI thread.
class MultiScreenView final : public QWidget {
public:
    MultiScreenView(std::shared_ptr<MultiScreenController> controller, ThemeManager theme,
                    sdk::BundlePtr bundle, sdk::ThemeEnvironment& themeEnvironment, AlertPresenter alert,
                    PageLinks links = {});
    ~MultiScreenView() override;

    MultiScreenPageModel& model() { return model_; }
    // MultiFrame, PIP/PBP, KVM.
    const std::array<PaintedButton*, 3>& tabs() const { return tabs_; }
    sdk::KitButton* applyButton() const { return apply_; }
    QWidget* modeArea() const;
    MultiFrameView* multiFrameView() const { return frames_; }
    PIPPBPView* pippbpView() const { return pippbp_; }
    KVMView* kvmView() const { return kvm_; }
    // Re-reads the model into the widgets.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The Multi Frame and KVM tabs made again for the desktop's capabilities now (they are read when a
    // tab is made; the desktop's portal may answer after the page was made).
    void remakeCapabilityTabs();

    std::shared_ptr<MultiScreenController> controller_;
    ThemeManager theme_;
    sdk::BundlePtr bundle_;
    MultiScreenPageModel model_;
    sdk::ThemeEnvironment& themeEnvironment_;
    std::vector<sdk::Connection> connections_;
    std::shared_ptr<void> capabilitiesChanged_;
    std::array<PaintedButton*, 3> tabs_{};
    QStackedWidget* modes_ = nullptr;
    MultiFrameView* frames_ = nullptr;
    PIPPBPView* pippbp_ = nullptr;
    KVMView* kvm_ = nullptr;
    sdk::KitButton* apply_ = nullptr;
};

}  // namespace lumora::multimonitor
