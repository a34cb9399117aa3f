/*
 * Builds a row of three buttons over a controller and keeps their look in step with its selected
 * value. A click only calls the controller's press; the look changes when selectedButton publishes
 * and the observer runs restyle. Each show event calls the controller's appear.
 */
#include "pages/sub_mode_row_view.h"

#include <QHBoxLayout>

#include "lumora/uikit/button_styles.h"
#include "lumora/uikit/control_description.h"
#include "lumora/uikit/kit_button.h"
#include "lumora/uikit/kit_resources.h"

namespace lumora::presets {

namespace {

std::unique_ptr<sdk::ButtonStyle> styleFor(bool selected) {
    return std::make_unique<sdk::SecondaryButtonStyleType2>(
        SubModeRowView::kButtonWidth, SubModeRowView::kButtonHeight, SubModeRowView::kFontSize, selected);
}

}  // namespace

SubModeRowView::SubModeRowView(sdk::ThemeEnvironment& theme, std::unique_ptr<SubModeRowController> controller,
                               QWidget* parent)
    : QWidget(parent), controller_(std::move(controller)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kLeadingInset, 0, 0, 0);
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        const auto& button = controller_->buttons()[i];
        // Each button starts in the unselected look; the restyle at the end of the constructor
        // gives it the real one. The index ties button i to the controller's entry i for the
        // label, the press and the checked state.
        buttons_[i] = new sdk::KitButton(
            theme, QString::fromStdString(sdk::kitText(std::string(button.label))), styleFor(false), this);
        QObject::connect(buttons_[i], &QAbstractButton::clicked, this, [this, i] { controller_->press(i); });
        sdk::ControlDescription description;
        // Reads the controller when asked, so the reported state follows the selection with no
        // copy to update.
        description.checked = [this, i] {
            return std::optional(controller_->selectedButton.get() == controller_->buttons()[i].rawValue);
        };
        sdk::describeControl(*buttons_[i], std::move(description));
        layout->addWidget(buttons_[i]);
    }
    layout->addStretch(1);
    selectionConnection_ =
        controller_->selectedButton.observe([this](const std::optional<std::uint32_t>&) { restyle(); });
    restyle();
}

SubModeRowView::~SubModeRowView() = default;

void SubModeRowView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    controller_->appear();
}

void SubModeRowView::restyle() {
    const auto selected = controller_->selectedButton.get();
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        buttons_[i]->setButtonStyle(styleFor(selected == controller_->buttons()[i].rawValue));
        // The checked state is computed on demand, so a change has to be announced separately from
        // the new style.
        sdk::controlStateChanged(*buttons_[i]);
    }
}

}  // namespace lumora::presets
