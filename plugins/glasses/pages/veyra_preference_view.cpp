/*
 * Builds a settings page of switch rows and keeps them in step with one controller. A click
 * travels from the switch through the row's onToggle to the controller's toggle. The controller's
 * observer then reads isOn again for each row and hands it to setOn, so the rows store no
 * preference values themselves. Row, item and controller value share one index.
 */
#include "pages/veyra_preference_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/switch_button.h"
#include "lumora/uikit/theme_environment.h"

namespace lumora::veyra {

VeyraPreferenceItemView::VeyraPreferenceItemView(sdk::ThemeEnvironment& theme,
                                                 const VeyraPreferenceItem& item, bool isOn, QWidget* parent)
    : QWidget(parent), theme_(theme) {
    // The body takes 84 pixels and the extra one, at y = 84, holds the divider; the layout's
    // bottom margin of 1 keeps child widgets off it.
    setFixedSize(SettingsPageFrame::kContentWidth, kBodyHeight + 1);
    auto* body = new QHBoxLayout(this);
    body->setContentsMargins(0, 0, 10, 1);
    body->setSpacing(0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    // Shown verbatim, not looked up for translation.
    title_ = new QLabel(QString::fromUtf8(item.title), this);
    title_->setFont(sdk::kitFont(16));
    description_ = new QLabel(QString::fromUtf8(item.description), this);
    description_->setFont(sdk::kitFont(14));
    description_->setWordWrap(true);
    description_->setFixedWidth(SettingsPageFrame::kContentWidth - 120);  // room for the switch
    texts->addStretch(1);
    texts->addWidget(title_);
    texts->addWidget(description_);
    texts->addStretch(1);
    body->addLayout(texts);
    body->addStretch(1);
    switch_ = new sdk::SwitchButton(theme_, isOn, false, this);
    switch_->setAccessibleName(QString::fromUtf8(item.title));
    body->addWidget(switch_, 0, Qt::AlignVCenter);
    QObject::connect(switch_, &QAbstractButton::clicked, this, [this] {
        // Calling an empty std::function would throw, so a row without a handler ignores the click
        // here.
        if (onToggle) {
            onToggle();
        }
    });
    themeConnection_ = followTheme(theme_, [this] {
        setTextColor(*title_, sdk::toQColor(theme_.themedColor(sdk::ColorAsset::textPrimaryColor)));
        setSecondaryTextColor(*description_, theme_, pageBackgroundColor(settingsLook(theme_)));
        // The labels get their colours above, but the divider reads its colour only while
        // painting, so it needs a repaint.
        update();
    });
}

void VeyraPreferenceItemView::setOn(bool on) { switch_->setButtonState(on); }

void VeyraPreferenceItemView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(QRect(0, kBodyHeight, width(), 1),
                     sdk::toQColor(theme_.themedColor(sdk::ColorAsset::pageSectionDivider)));
}

VeyraPreferenceView::VeyraPreferenceView(const PageContext& context, QWidget* parent)
    : SettingsPageFrame(*context.themeProvider, context.settings, "System Settings",
                        "Manage basic settings to optimize performance.", parent, 16, 5),
      controller_(*context.settings, *context.channel) {
    column().addSpacing(30);
    for (std::size_t index = 0; index < rows_.size(); ++index) {
        auto* row = new VeyraPreferenceItemView(theme(), veyraPreferenceItems()[index],
                                                controller_.isOn(index), this);
        // The index is captured by value because the loop variable is gone by the time a click
        // arrives.
        row->onToggle = [this, index] { controller_.toggle(index); };
        rows_[index] = row;
        column().addWidget(row, 0, Qt::AlignLeft);
        column().addSpacing(8);
    }
    // Refreshing all rows spares the observer from knowing which preference changed.
    controllerConnection_ = controller_.observe([this] {
        for (std::size_t index = 0; index < rows_.size(); ++index)
            rows_[index]->setOn(controller_.isOn(index));
    });
}

VeyraPreferenceView::~VeyraPreferenceView() = default;

}  // namespace lumora::veyra
