/*
 * Shows a sliding window over the visible presets and hands a clicked tile to the change
 * controller. A theme change, a published picture mode or a finished preset change leads to
 * rebuild(), which filters the presets for the look and device, fits the window, derives the
 * selection and ends in layoutWindow(). An arrow click moves only the window, so it goes straight
 * to layoutWindow(). Arrows and tiles are thrown away and made again on each pass, so pointers to
 * them hold only until the next one.
 */
#include "pages/preset_select_mode_view.h"

#include <QHBoxLayout>
#include <QPointer>

#include "lumora/uikit/theme_environment.h"
#include "model/pellora_context.h"
#include "model/picture_settings.h"
#include "model/preset_change.h"
#include "pages/preset_mode_button.h"

namespace lumora::presets {

// The layout is installed before anything is observed, because layoutWindow() fetches it from the
// widget and uses it unchecked.
PresetSelectModeView::PresetSelectModeView(sdk::ThemeEnvironment& theme, TavoUIModeControlSettings& settings,
                                           PresetChangeController& change, sdk::ProductLine deviceSeries,
                                           sdk::BundlePtr bundle, QWidget* parent)
    : QWidget(parent),
      theme_(theme),
      settings_(settings),
      change_(change),
      deviceSeries_(deviceSeries),
      bundle_(std::move(bundle)) {
    setFixedSize(kWidth, kHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    connections_.push_back(theme_.observe([this] { rebuild(); }));
    // Every load and preset change publishes the picture mode; the visible presets change with it.
    connections_.push_back(settings_.presetMode.observe([this](const SettingValue&) { rebuild(); }));
    rebuild();
}

PresetSelectModeView::~PresetSelectModeView() = default;

// The order matters: the list is filtered first, the window is clamped to its new size, and only
// then is the selection looked up in that list. A mode that was not read yet is passed as nullopt
// rather than as the number the setting happens to hold.
void PresetSelectModeView::rebuild() {
    const PresetLook look = presetLookOf(theme_.currentTheme().key());
    const auto& context = settings_.context();
    visible_ = visibleButtonModels(look, deviceSeries_, context.presetRows());
    state_.clamp(visible_.size());
    // This page's monitor's own report: another monitor's, recorded process-wide, is not this one's.
    state_.selectFromReading(
        visible_,
        settings_.presetModeWasRead.get()
            ? std::optional(static_cast<std::uint32_t>(settings_.presetMode.get().curValue))
            : std::nullopt,
        deviceSeries_);
    layoutWindow();
}

void PresetSelectModeView::layoutWindow() {
    // The arrows and tiles are made anew: the focus stays on the arrow, or on the tile in the same place.
    enum class Focused { none, left, right, tile };
    Focused focused = Focused::none;
    std::size_t focusedTile = 0;
    if (left_ && left_->hasFocus()) focused = Focused::left;
    if (right_ && right_->hasFocus()) focused = Focused::right;
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        if (tiles_[i]->hasFocus()) {
            focused = Focused::tile;
            focusedTile = i;
        }
    }
    auto* layout = static_cast<QHBoxLayout*>(this->layout());
    // takeAt() hands over the layout item but not its widget, so both are disposed of here. The
    // widgets go through deleteLater() because this method also runs inside the clicked signal of
    // an arrow it is replacing; hiding them keeps the old row from showing until then.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    tiles_.clear();
    const ArrowImageNames arrows = arrowImageNames(presetLookOf(theme_.currentTheme().key()));
    left_ = new ArrowButton(arrows.leftEnabled, arrows.leftDisabled, bundle_, this);
    right_ = new ArrowButton(arrows.rightEnabled, arrows.rightDisabled, bundle_, this);
    left_->setAccessibleName("Previous presets");
    right_->setAccessibleName("Next presets");
    const std::size_t count = visible_.size();
    left_->setEnabled(state_.leftEnabled());
    right_->setEnabled(state_.rightEnabled(count));
    QObject::connect(left_, &QAbstractButton::clicked, this, [this] {
        state_.left();
        layoutWindow();
    });
    // The captured count stays right because visible_ changes only in rebuild(), which makes new
    // arrows with a new count.
    QObject::connect(right_, &QAbstractButton::clicked, this, [this, count] {
        state_.right(count);
        layoutWindow();
    });

    layout->addStretch(1);
    layout->addWidget(left_);
    const std::size_t end = state_.end(count);
    for (std::size_t i = state_.startIndex(); i < end; ++i) {
        auto* tile = new PresetModeButton(theme_, visible_[i], bundle_, this);
        tile->setClicked(state_.isSelected(visible_[i]));
        QObject::connect(tile, &QAbstractButton::clicked, this,
                         [this, model = visible_[i]] { choose(model); });
        layout->addWidget(tile);
        // Gaps stand between tiles only: two arrows of 36, eight tiles of 110 and seven gaps of 12
        // fill the 1036 exactly. The stretches centre a shorter row.
        if (i + 1 < end) {
            layout->addSpacing(kTileSpacing);
        }
        tiles_.push_back(tile);
    }
    layout->addWidget(right_);
    layout->addStretch(1);
    QWidget* keep = nullptr;
    if (focused == Focused::left) keep = left_;
    if (focused == Focused::right) keep = right_;
    // With focus on tile index 7 and only three tiles in the new window, the focus goes to index
    // 2.
    if (focused == Focused::tile && !tiles_.empty()) keep = tiles_[std::min(focusedTile, tiles_.size() - 1)];
    // An arrow that has reached its end takes no focus: the nearest tile does.
    if (keep && !keep->isEnabled() && !tiles_.empty()) keep = keep == left_ ? tiles_.front() : tiles_.back();
    if (keep) keep->setFocus(Qt::OtherFocusReason);
}

void PresetSelectModeView::choose(const PresetModeButtonModel& model) {
    // The result may arrive after this view is gone; the guarded pointer is then null and the
    // rebuild is skipped.
    QPointer<PresetSelectModeView> self(this);
    change_.choose(PresetTile{model.vcpCode, model.isHDREnabled, model.description, model.isEnabled},
                   [self](const PresetChangeResult&) {
                       // The selection follows what the monitor reported after the change.
                       if (self) {
                           self->rebuild();
                       }
                   });
}

}  // namespace lumora::presets
