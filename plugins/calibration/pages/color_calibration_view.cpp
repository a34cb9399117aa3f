/*
 * Lays out the colour-calibration page and keeps it in step with its model. User actions go to the
 * model, and refresh() then re-reads the model and updates the mode grid, the start button, the
 * enabled state and the dialog sheet. Changes observed in the controller and the download channel
 * lead to the same refresh(), so no widget is updated from an event's own value. The sheet shows
 * at most one dialog, and it is replaced only when the kind of dialog wanted changes.
 */
#include "color_calibration_view.h"

#include <QGridLayout>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

#include "lumora/uikit/custom_scroll_view.h"
#include "lumora/uikit/dialog_views.h"
#include "lumora/uikit/kit_button.h"
#include "page_support.h"

namespace lumora::calibration {
namespace {

constexpr int kGridSpacing = 20;
// The kit's basic dialog is at least 484 wide; the offer asks for 466 and gets 484.
constexpr double kOfferWidth = 466;
// Used by the offer only; the failure dialog shares its width but is 284 high.
constexpr double kOfferHeight = 354;

}  // namespace

ColorCalibrationView::ColorCalibrationView(sdk::ThemeEnvironment& theme,
                                           std::shared_ptr<ColorCalibrationController> controller,
                                           ThemeManager look, sdk::BundlePtr bundle,
                                           std::shared_ptr<CalibratorDownload> download,
                                           std::shared_ptr<platform::DispatchQueue> mainQueue,
                                           QWidget* parent)
    : QWidget(parent),
      theme_(theme),
      bundle_(std::move(bundle)),
      model_(std::move(controller), look, std::move(download), std::move(mainQueue)) {
    // The page never resizes, so the content's geometry can be set once from rect() below.
    setFixedSize(kWidth, kHeight);
    const auto colors = model_.colors();

    auto* content = new QWidget(this);
    // refresh() finds this widget by name among the view's direct children and dereferences the
    // result, so the name and the parent must stay as they are.
    content->setObjectName("content");
    content->setGeometry(rect());
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(kPageHorizontalInset, kPageVerticalInset, kPageHorizontalInset,
                               kPageVerticalInset);

    auto* header = new QVBoxLayout;
    header->setSpacing(5);
    title_ =
        pageLabel(pageText("Color Calibration"), kPageTitleFont, pageColor(colors.title, bundle_), content);
    auto* description =
        pageLabel(pageText("To create custom ICC profiles for your monitor, ensuring accurate and "
                           "consistency colors across all your apps."),
                  kDescriptionFont, pageColor(colors.description, bundle_), content);
    description->setWordWrap(true);
    header->addWidget(title_);
    header->addWidget(description);
    column->addLayout(header);

    column->addSpacing(40);
    // The kit's scroll view, as elsewhere in the window: more than six modes scroll under its scroller.
    // The grid is built once; rebuildGrid() replaces only its buttons.
    auto* scroll = new sdk::CustomScrollView(
        theme_,
        [this] {
            auto* gridHolder = new QWidget;
            auto* gridColumn = new QVBoxLayout(gridHolder);
            // The right margin keeps the cards clear of the scroller.
            gridColumn->setContentsMargins(0, 0, sdk::CustomScroller::kWidth, 0);
            // grid_ is assigned inside this callback, so it must have run before the first
            // rebuildGrid(), which the refresh() at the end of the constructor can trigger.
            grid_ = new QGridLayout;
            grid_->setHorizontalSpacing(kGridSpacing);
            grid_->setVerticalSpacing(kGridSpacing);
            // Equal stretch gives both columns the same share of the width.
            grid_->setColumnStretch(0, 1);
            grid_->setColumnStretch(1, 1);
            gridColumn->addLayout(grid_);
            gridColumn->addStretch(1);
            return gridHolder;
        },
        kWidth - 2 * kPageHorizontalInset, 0, Qt::transparent, content);
    column->addWidget(scroll, 1);

    column->addSpacing(50);
    auto* bottom = new QHBoxLayout;
    note_ = pageLabel(pageText("Each color calibration can only br performed on one display at a time."),
                      kDescriptionFont, pageColor(colors.note, bundle_), content);
    note_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    note_->setContentsMargins(0, 0, 15, 0);
    // The stretch gives the note all the width the button leaves, and its right alignment keeps
    // the text next to the button.
    bottom->addWidget(note_, 1);
    start_ = new sdk::KitButton(theme_, pageText("Start Calibration"),
                                std::make_unique<sdk::PrimaryButtonStyle>(162, 36, 16), content);
    // The explicit refresh() shows the result of the tap even when it changes only state that is
    // not observed below.
    QObject::connect(start_, &QAbstractButton::clicked, this, [this] {
        model_.tapStart();
        refresh();
    });
    bottom->addWidget(start_);
    column->addLayout(bottom);

    // Must exist before refresh() runs, since that may present a dialog. It is created on the view
    // rather than on the content, which can be disabled while a dialog is open.
    sheet_ = new PageSheet(this);

    ColorCalibrationController& c = model_.controller();
    // Takes a value of any type and ignores it, so one handler serves observables of different
    // types.
    const auto redraw = [this](const auto&) { refresh(); };
    connections_.push_back(c.isDeviceConnected.observe(redraw));
    connections_.push_back(c.isInitUserConfigCompleted.observe(redraw));
    connections_.push_back(c.calibrationModes.observe(redraw));
    connections_.push_back(c.selectedItem.observe(redraw));
    connections_.push_back(c.isEnableDownload.observe(redraw));
    CalibratorDownload& d = model_.download();
    connections_.push_back(d.showDownloadProgress().observe(redraw));
    connections_.push_back(d.downloadProgress().observe(redraw));
    connections_.push_back(d.isVerifying().observe(redraw));
    connections_.push_back(d.failure().observe(redraw));
    // Brings the widgets to the model's present state; until here there are no cards in the grid.
    refresh();
}

// The observers capture this view, and the controller is shared and may outlive it. They are
// dropped first, before the other members are destroyed.
ColorCalibrationView::~ColorCalibrationView() { connections_.clear(); }

QWidget* ColorCalibrationView::sheetDialog() const { return sheet_->dialog(); }

void ColorCalibrationView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system (a window restored), not from the host.
    if (!event->spontaneous()) {
        // Runs at each show by the host, not just the first, and the refresh() after it picks up
        // what it changed.
        model_.appear();
        refresh();
    }
}

// Replaces all the cards with new ones for the current modes. The new cards start unselected, so
// refresh() sets their selection right afterwards.
void ColorCalibrationView::rebuildGrid() {
    for (ColorCalibrationModeButton* button : buttons_) {
        grid_->removeWidget(button);
        // Hidden at once: until the event loop deletes it, it would still be drawn in its old place.
        button->hide();
        // Deferred because a rebuild can start from a card's own click handler, through tapMode()
        // and refresh(), where deleting the sender at once would pull it from under the running
        // signal.
        button->deleteLater();
    }
    buttons_.clear();
    const auto& modes = model_.controller().calibrationModes.get();
    // The smaller of the two counts keeps modes[i] in range.
    const std::size_t count = std::min(model_.buttonCount(), modes.size());
    for (std::size_t i = 0; i < count; ++i) {
        auto* button = new ColorCalibrationModeButton(theme_, modes[i], model_.theme(), bundle_);
        // The card reports its position, not its mode. That stays right because refresh() rebuilds
        // the grid when the mode at a position changes.
        QObject::connect(button, &QAbstractButton::clicked, this, [this, i] {
            model_.tapMode(i);
            refresh();
        });
        // Fills two columns row by row: card 4 goes to row 2, column 0, and card 5 to row 2,
        // column 1.
        grid_->addWidget(button, static_cast<int>(i / 2), static_cast<int>(i % 2));
        buttons_.push_back(button);
    }
}

// Safe to call repeatedly: cards and dialogs are recreated only when they no longer match the
// model, and the remaining steps just set current values. The grid comes first because the
// selection loop needs the final set of cards.
void ColorCalibrationView::refresh() {
    const auto& modes = model_.controller().calibrationModes.get();
    bool same = buttons_.size() == model_.buttonCount();
    // Compares mode by mode in order, so a reordered list of the same length also causes a
    // rebuild. An unchanged list keeps its widgets.
    for (std::size_t i = 0; same && i < buttons_.size(); ++i) {
        same = i < modes.size() && buttons_[i]->mode() == modes[i];
    }
    if (!same) {
        rebuildGrid();
    }
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        buttons_[i]->setSelected(model_.isSelected(i));
    }
    start_->setEnabled(model_.startEnabled());

    setPageEnabled(*findChild<QWidget*>("content", Qt::FindDirectChildrenOnly), model_.pageEnabled());

    // The order is a priority: an open offer hides progress, and progress hides a failure.
    const Sheet wanted = model_.isOfferOpen()       ? Sheet::offer
                         : model_.isProgressShown() ? Sheet::progress
                         : model_.isFailureShown()  ? Sheet::failure
                                                    : Sheet::none;
    // Without this test each progress step would present a new dialog.
    if (wanted != shown_) {
        showSheet(wanted);
    }
    if (shown_ == Sheet::progress) {
        // The cast relies on showSheet() presenting a DownloadProgressView for this state and no
        // other. It comes after the switch above, so a newly presented dialog gets its values at
        // once.
        auto* progress = static_cast<sdk::DownloadProgressView*>(sheet_->dialog());
        progress->setProgress(model_.download().downloadProgress().get());
        progress->setVerifying(model_.download().isVerifying().get());
    }
}

void ColorCalibrationView::showSheet(Sheet sheet) {
    // Recorded before the dialog is presented, so a refresh() entered meanwhile does not present
    // the same sheet again.
    shown_ = sheet;
    switch (sheet) {
        case Sheet::none:
            sheet_->dismiss();
            return;
        case Sheet::offer: {
            std::vector<sdk::DialogButtonModel> buttons;
            // Both buttons only tell the model; the refresh() that follows decides whether the
            // sheet closes or gives way to another.
            buttons.emplace_back(
                pageText("Cancel").toStdString(),
                [this] {
                    model_.offerCancel();
                    refresh();
                },
                sdk::DialogButtonType::secondary);
            buttons.emplace_back(
                pageText("Download").toStdString(),
                [this] {
                    model_.offerDownload();
                    refresh();
                },
                sdk::DialogButtonType::primary);
            const std::vector<std::string> message = {
                "", pageText("Click \"Download\" to install the Calibrator tool, ").toStdString(),
                pageText("which allows you to use CD05 for calibrating the OSD color.").toStdString()};
            sheet_->present(new sdk::BasicDialogView(theme_, "Dwonload Calibrator",
                                                     bundleImage("info.circle.fill", bundle_), message,
                                                     std::move(buttons), kOfferWidth, kOfferHeight));
            return;
        }
        case Sheet::progress:
            // Takes the progress at this moment as its start; later values arrive through
            // refresh(). Cancelling does not close the dialog here: it goes at the next refresh()
            // that finds progress no longer shown.
            sheet_->present(new sdk::DownloadProgressView(theme_, model_.download().showDownloadProgress(),
                                                          model_.download().downloadProgress().get(),
                                                          [this] { model_.progressCancel(); }));
            return;
        case Sheet::failure: {
            std::vector<sdk::DialogButtonModel> buttons;
            buttons.emplace_back(
                pageText("OK").toStdString(), [this] { model_.dismissFailure(); },
                sdk::DialogButtonType::primary);
            // The title and the message are read once, when the dialog is presented; a missing
            // message becomes an empty line.
            const std::vector<std::string> message = {"", model_.failureMessage().value_or("")};
            sheet_->present(new sdk::BasicDialogView(theme_, std::string(model_.failureTitle()), std::nullopt,
                                                     message, std::move(buttons), kOfferWidth, 284));
            return;
        }
    }
}

}  // namespace lumora::calibration
