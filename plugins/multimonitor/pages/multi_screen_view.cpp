/*
 * Lays out the multi-screen page (title, tab row, a stack of three mode pages and "Apply") and
 * keeps it in step with the model. Clicks on the tabs and on "Apply" go to the model, and refresh
 * then reads the visible tabs, the current page and the button's state back from it. Observers on
 * the controllers' fields call the same refresh, so values that arrive later appear without a
 * click. Showing and hiding the widget starts and ends the model's active page, and a change of
 * the desktop's capabilities rebuilds two of the mode pages.
 */
#include "pages/multi_screen_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <utility>

#include "lumora/platform/desktop_capabilities.h"
#include "lumora/uikit/button_styles.h"
#include "lumora/uikit/dialog_sheet.h"
#include "lumora/uikit/kit_button.h"
#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/kit_resources.h"
#include "lumora/uikit/theme_environment_qt.h"
#include "pages/page_widgets.h"

namespace lumora::multimonitor {

namespace {

constexpr int kPageWidth = 1040;
constexpr int kPageHeight = 788;
// The page width less the two side margins set in the constructor: 1040 - 36 - 36 = 968.
constexpr int kModeWidth = 968;
constexpr int kModeHeight = 430;
// tabs_ is filled and read in step with this array, so tabs_[i] stands for kTabModes[i].
constexpr std::array<MultiScreenMode, 3> kTabModes{MultiScreenMode::multiFrame, MultiScreenMode::pippbp,
                                                   MultiScreenMode::kvm};

// The page's links say over the window when no browser opened them.
PageLinks withUnopenedReport(PageLinks links, QWidget& page, sdk::ThemeEnvironment& theme) {
    // A report the caller has already set is kept; the one over this page is only the default.
    if (!links.unopened) {
        links.unopened = sdk::unopenedAddressReporter(page, theme);
    }
    return links;
}

}  // namespace

// model_ is built from the member controller_, since the parameter has been moved from by then.
// controller_ must therefore be initialised before model_.
MultiScreenView::MultiScreenView(std::shared_ptr<MultiScreenController> controller, ThemeManager theme,
                                 sdk::BundlePtr bundle, sdk::ThemeEnvironment& themeEnvironment,
                                 AlertPresenter alert, PageLinks links)
    : controller_(std::move(controller)),
      theme_(theme),
      bundle_(std::move(bundle)),
      model_(controller_, std::move(alert), withUnopenedReport(std::move(links), *this, themeEnvironment)),
      themeEnvironment_(themeEnvironment) {
    sdk::withThemeEnvironment(*this, themeEnvironment);
    setFixedSize(kPageWidth, kPageHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(36, 30, 36, 30);
    layout->setSpacing(8);
    layout->addWidget(pageText("MultiScreen", 24, TextWeight::regular,
                               assetColour(rootTitleColour(theme_), bundle_), this));
    layout->addSpacing(15);
    layout->addWidget(pageText("Select Mode", 16, TextWeight::light,
                               assetColour(rootSubtitleColour(theme_), bundle_), this));

    auto* tabRow = new QHBoxLayout;
    tabRow->setSpacing(0);
    for (std::size_t i = 0; i < kTabModes.size(); ++i) {
        const MultiScreenMode mode = kTabModes[i];
        // The painter asks the model for the selected mode each time it draws, so a tab needs only
        // an update() to change its look. The mode is captured by value because the loop variable
        // is gone when the lambda runs.
        tabs_[i] = new PaintedButton(
            themeEnvironment, QSize(110, 104),
            [this, mode](QPainter& painter, const sdk::ButtonConfiguration& configuration) {
                paintImage(painter,
                           modeTabImage(theme_, mode, model_.selectedMode(), configuration.isHovered),
                           bundle_, QRectF(0, 0, 110, 104));
            },
            this);
        tabs_[i]->describe(mode == MultiScreenMode::multiFrame ? sdk::toQString(sdk::kitText("Multi Frame"))
                           : mode == MultiScreenMode::pippbp   ? sdk::toQString(sdk::kitText("PIP/PBP"))
                                                               : sdk::toQString(sdk::kitText("KVM")),
                           [this, mode] { return model_.selectedMode() == mode; });
        // The selected mode is not an observed field, so the page has to be refreshed by hand
        // after a select.
        connect(tabs_[i], &QAbstractButton::clicked, this, [this, mode] {
            model_.select(mode);
            refresh();
        });
        tabRow->addWidget(tabs_[i]);
    }
    tabRow->addStretch();
    layout->addLayout(tabRow);

    const ModePageParts parts{model_, theme_, bundle_, themeEnvironment};
    modes_ = new QStackedWidget(this);
    modes_->setFixedSize(kModeWidth, kModeHeight);
    frames_ = new MultiFrameView(parts, modes_);
    pippbp_ = new PIPPBPView(parts, *this, modes_);
    kvm_ = new KVMView(parts, modes_);
    // The order of adding gives the pages the indexes 0, 1 and 2. refresh picks a page by the
    // numeric value of its mode, so this order and that of the enumerators must agree.
    modes_->addWidget(frames_);
    modes_->addWidget(pippbp_);
    modes_->addWidget(kvm_);
    layout->addWidget(modes_, 1, Qt::AlignCenter);

    apply_ = new sdk::KitButton(themeEnvironment, sdk::toQString(sdk::kitText("Apply")),
                                std::make_unique<sdk::PrimaryButtonStyle>(120, 36, 16), this);
    // The save may end after this refresh; when it lowers the change flag, the observer of
    // isUserConfigChanged refreshes again and the button goes off.
    connect(apply_, &QAbstractButton::clicked, this, [this] {
        model_.apply();
        refresh();
    });
    layout->addWidget(apply_, 0, Qt::AlignCenter);

    // Generic because the observed fields hold different types. What observe returns is kept in
    // connections_ with the view, as the callback uses this.
    auto refreshOnChange = [this](auto& field) {
        connections_.push_back(field.observe([this](const auto&) { refresh(); }));
    };
    refreshOnChange(controller_->isPIPPBPSupported);
    refreshOnChange(controller_->isKVMSupported);
    refreshOnChange(controller_->isUserConfigChanged);
    // The PIP/PBP page's values arrive from the monitor queue after the page is shown.
    refreshOnChange(controller_->pippbpController->tempIsPIPPBPEnable);
    refreshOnChange(controller_->pippbpController->tempSelectedItem);
    refreshOnChange(controller_->pippbpController->isReadingMonitor);
    refreshOnChange(controller_->pippbpController->readingNote);
    refreshOnChange(controller_->multiFrameController->tempIsMultiFrameEnable);
    refreshOnChange(controller_->multiFrameController->tempSelectedLayoutItems);
    refreshOnChange(controller_->kvmController->tempIsKVMEnable);
    refreshOnChange(controller_->kvmController->tempHotkey);
    refreshOnChange(controller_->kvmController->desktopShortcut->state);
    capabilitiesChanged_ = platform::whenDesktopCapabilitiesChange([this] {
        // Cancelled with the page; on the GUI thread whichever thread set them.
        QMetaObject::invokeMethod(this, [this] { remakeCapabilityTabs(); }, Qt::QueuedConnection);
    });
    // Has to come last: it uses the tabs, the stack, the three mode pages and the button.
    refresh();
}

// Makes the window-frame and KVM pages anew and leaves the PIP/PBP page in place. Pending edits
// survive, because they are held in the controllers and not in the widgets.
void MultiScreenView::remakeCapabilityTabs() {
    model_.desktopCapabilitiesChanged();
    const ModePageParts parts{model_, theme_, bundle_, themeEnvironment_};
    // The index is taken before the removal, which shifts the later pages down: with page 0 out, 1
    // and 2 become 0 and 1, and inserting at 0 restores them. removeWidget does not delete the old
    // page, so it is deleted here, once control is back in the event loop.
    const auto remake = [this](QWidget* old, QWidget* made) {
        const int index = modes_->indexOf(old);
        modes_->removeWidget(old);
        modes_->insertWidget(index, made);
        old->deleteLater();
    };
    auto* frames = new MultiFrameView(parts, modes_);
    // exchange stores the new page in the member and hands out the old one, so the member does not
    // point at a page due for deletion.
    remake(std::exchange(frames_, frames), frames);
    auto* kvm = new KVMView(parts, modes_);
    remake(std::exchange(kvm_, kvm), kvm);
    // Removing and inserting can change which page the stack shows; this selects the model's mode
    // again and fills the new page.
    refresh();
}

MultiScreenView::~MultiScreenView() = default;

QWidget* MultiScreenView::modeArea() const { return modes_->currentWidget(); }

// Can be called at any time after construction, as it only carries the model's state to the
// widgets. Setting one of the observed fields from here would call it again.
void MultiScreenView::refresh() {
    const auto visible = model_.visibleTabs();
    for (std::size_t i = 0; i < kTabModes.size(); ++i) {
        tabs_[i]->setVisible(std::find(visible.begin(), visible.end(), kTabModes[i]) != visible.end());
        tabs_[i]->update();
    }
    modes_->setCurrentIndex(static_cast<int>(model_.selectedMode()));
    // Only the page in view is refreshed; the others catch up when they are selected.
    switch (model_.selectedMode()) {
        case MultiScreenMode::multiFrame:
            frames_->refresh();
            break;
        case MultiScreenMode::pippbp:
            pippbp_->refresh();
            break;
        case MultiScreenMode::kvm:
            kvm_->refresh();
            break;
    }
    apply_->setEnabled(model_.isApplyEnabled());
}

void MultiScreenView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Comes before the refresh, so that the committed values it copies are the ones drawn.
    model_.pageShown();
    refresh();
}

void MultiScreenView::hideEvent(QHideEvent* event) {
    // Deactivates the mode page, so edits not applied by now no longer count as changes when the
    // page is shown again.
    model_.pageHidden();
    QWidget::hideEvent(event);
}

}  // namespace lumora::multimonitor
