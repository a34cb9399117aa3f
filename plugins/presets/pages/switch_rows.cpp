/*
 * Builds two kinds of labelled switch rows. The colour-sync row flips a state held by the device
 * group and redraws from the group's observers. The setting row flips its bound state at once,
 * queues the monitor write, and takes the flip back in the completion step if the write failed on
 * every target.
 */
#include "pages/switch_rows.h"

#include <QHBoxLayout>

#include "lumora/uikit/switch_button.h"
#include "model/monitor_work_queue.h"
#include "pages/custom_text.h"

namespace lumora::presets {

// The group lookup reads the member device_, since the parameter has already been moved from; this
// relies on device_ being declared before group_. A null device looks up the group of the empty
// name.
ColorSyncSwitchView::ColorSyncSwitchView(sdk::ThemeEnvironment& theme, DisplayDeviceManager& manager,
                                         sdk::LumoraDevicePtr device, const std::string& labelText,
                                         bool isEnable, QWidget* parent)
    : QWidget(parent),
      manager_(manager),
      device_(std::move(device)),
      group_(manager_.deviceGroupInserting(device_ ? device_->deviceName() : std::string{})) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* label = new CustomText(theme, QString::fromStdString(labelText), Qt::AlignLeft, this);
    layout->addWidget(label);
    layout->addSpacing(16);
    switch_ = new sdk::SwitchButton(theme, group_->isColorSyncSwitchOn(), false, this);
    switch_->setAccessibleName(QString::fromStdString(labelText));
    switch_->setEnabled(isEnable);
    layout->addWidget(switch_);
    layout->addStretch(1);
    QObject::connect(switch_, &QAbstractButton::clicked, this, [this] { press(); });
    // The switch is redrawn from the group's state, so a change made elsewhere shows here too.
    onConnection_ = group_->observeColorSyncSwitchOn([this](const bool& on) { switch_->setButtonState(on); });
    visibleConnection_ =
        group_->observeColorSyncSwitchVisible([this](const bool& visible) { setVisible(visible); });
    setVisible(group_->isColorSyncSwitchVisible());
}

void ColorSyncSwitchView::press() {
    // The new state comes from the group, not from the switch's own look, so both calls below pass
    // on the same value.
    const bool on = !group_->isColorSyncSwitchOn();
    group_->setColorSyncSwitchOn(on);
    // The table may hold a newer group of the model than the one this row was built with.
    if (device_) {
        manager_.setColorSyncSwitch(device_->deviceName(), on);
    }
}

SwitchButtonView::SwitchButtonView(sdk::ThemeEnvironment& theme, const std::string& labelText,
                                   sdk::VCPSetFunction vcpFunc, sdk::LumoraDevicePtr device,
                                   sdk::Binding<bool> isButtonClicked, bool isEnable, bool isVisible,
                                   MonitorWorkQueue& work, DisplayDeviceManager& manager,
                                   sdk::LoggerPtr logger, QWidget* parent)
    : QWidget(parent),
      labelText_(labelText),
      vcpFunc_(std::move(vcpFunc)),
      device_(std::move(device)),
      isButtonClicked_(std::move(isButtonClicked)),
      work_(work),
      manager_(manager),
      logger_(std::move(logger)) {
    setFixedSize(kWidth, kHeight);
    auto* label = new CustomText(theme, QString::fromStdString(labelText_), Qt::AlignLeft, this);
    label->setGeometry(0, 0, kLabelWidth, 19);
    switch_ = new sdk::SwitchButton(theme, isButtonClicked_.get(), true, this);
    switch_->setAccessibleName(QString::fromStdString(labelText_));
    // Centres the switch in the row: one 16 high would sit at (20 - 16) / 2 = 2.
    switch_->move(kLabelWidth, (kHeight - switch_->height()) / 2);
    switch_->setEnabled(isEnable);
    QObject::connect(switch_, &QAbstractButton::clicked, this, [this] { press(); });
    stateConnection_ = isButtonClicked_.observe([this] { switch_->setButtonState(isButtonClicked_.get()); });
    setVisible(isVisible);
}

void SwitchButtonView::setEnable(bool enable) { switch_->setEnabled(enable); }

void SwitchButtonView::press() {
    // Kept for the completion step, which needs the state from before this press to go back to.
    const bool former = isButtonClicked_.get();
    const bool on = !former;
    isButtonClicked_.set(on);
    switch_->setButtonState(on);
    // Without a device the flip stays in the bound state and nothing is queued.
    if (!device_) {
        return;
    }
    // Shared by the two lambdas below: the write stores its outcome here and the completion reads
    // it.
    auto failedAll = std::make_shared<bool>(false);
    // The write captures copies and the manager's address, never this, so it does not depend on
    // the row's members; the manager has to outlive the job. Only the completion touches the row.
    work_.runWrite(
        alive_,
        [failedAll, device = device_, manager = &manager_, func = vcpFunc_, logger = logger_, on,
         message = "[Pellora]SetVCPValue " + labelText_] {
            // With two targets, one failure gives 1 >= 2, false, and the new state stays; two
            // failures give 2 >= 2 and it is taken back. No targets at all, 0 >= 0, counts as
            // failed too.
            const auto targets = manager->writeTargets(*device).size();
            const int failed =
                manager->setColorSyncVCPFunction(*device, func, on ? 1 : 0, logger.get(), message);
            *failedAll = static_cast<std::size_t>(failed) >= targets;
        },
        [this, failedAll, on, former] {
            // No monitor took the new state: show the one they still have, unless the user moved on.
            if (*failedAll && isButtonClicked_.get() == on) {
                // If the user pressed on and then off before the first write failed, the bound
                // state is already off and differs from that write's on, so this step is skipped.
                isButtonClicked_.set(former);
                switch_->setButtonState(former);
            }
        });
}

}  // namespace lumora::presets
