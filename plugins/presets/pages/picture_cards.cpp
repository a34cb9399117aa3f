/*
 * Builds the picture cards: a plan of rows, chosen by card and product line, becomes a scrolling
 * column of sliders, dropdowns, switches and headings. Each row is bound to a field of the shared
 * settings, so a change there updates the widgets through observers, while the user's input goes
 * to the monitor through senders or a dropdown controller. A dropdown row joins a controller with
 * its widget, and the rotation row adds an orientation poller and a note beneath. The column
 * builder keeps its widgets in plan order, which the later updates of the headings depend on.
 */
#include "pages/picture_cards.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "lumora/uikit/custom_scroll_view.h"
#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/kit_resources.h"
#include "lumora/uikit/theme_environment.h"
#include "model/monitor_work_queue.h"
#include "model/orientation_polling.h"
#include "model/pellora_context.h"
#include "pages/custom_text.h"
#include "pages/dropdown_new.h"
#include "pages/slider_views.h"
#include "pages/switch_rows.h"

namespace lumora::presets {

namespace {

constexpr double kSliderHeight = 19;
constexpr double kDropdownHeight = 32;

// Exposes just the clicked flag of the switch record as a bool; a write leaves the record's enable
// and visible flags alone. The closures hold a reference to the field, so the settings must
// outlive the binding.
sdk::Binding<bool> dnlrBinding(TavoUIModeControlSettings& settings) {
    auto& field = settings.dnlr;
    return sdk::Binding<bool>(
        [&field] { return field.get().curClicked; },
        [&field](bool on) { modify(field, [on](SwitchSetting& s) { s.curClicked = on; }); },
        [&field](std::function<void()> onChange) {
            return field.observe([onChange = std::move(onChange)](const SwitchSetting&) { onChange(); });
        });
}

}  // namespace

CardDropdownView::CardDropdownView(const CardServices& services, std::string_view label, DropdownType type,
                                   double height, DropdownDirection direction, QWidget* parent)
    : QWidget(parent) {
    // Only rotation needs polling. The poller has to exist before the controller, which receives
    // it as a raw pointer, null for the other types.
    if (type == DropdownType::autoRotation) {
        poller_ = std::make_unique<OrientationPollingService>(services.mainQueue, services.clock);
    }
    controller_ = std::make_unique<DropdownCardController>(
        type, services.line, services.settings, services.device, services.work,
        services.settings.context().deviceManager(), services.host, services.logger, poller_.get(),
        services.clock);
    // The row is never lower than the dropdown, and the label is centred in it: a height of 20
    // gives a row of 32 with the label 6 from the top.
    const int rowHeight = static_cast<int>(std::max(height, DropdownNewView::kHeight));
    setFixedSize(kLabelWidth + static_cast<int>(DropdownNewView::kWidth), rowHeight);
    auto* text =
        new CustomText(services.theme, QString::fromStdString(std::string(label)), Qt::AlignLeft, this);
    text->setGeometry(0, (rowHeight - static_cast<int>(height)) / 2, kLabelWidth, static_cast<int>(height));
    // The model works directly on the controller's published fields, so a value followed by the
    // controller appears in the dropdown without further code here.
    auto model = std::make_unique<DropdownNewModel>(
        DropdownNewView::kWidth, DropdownNewView::kHeight, DropdownNewView::kPlaceholder,
        controller_->offeredOptions(), controller_->isDropdownVisible, false, direction,
        controller_->rowNumber(), controller_->setting(), controller_->title());
    dropdown_ = new DropdownNewView(services.theme, std::move(model), nullptr, this);
    dropdown_->setAccessibleName(text->text());
    dropdown_->move(kLabelWidth, (rowHeight - dropdown_->height()) / 2);
    // Only the user's pick writes; the follower's changes of the selection never do.
    pickConnection_ =
        dropdown_->dropdown().picked.connect([this](const std::size_t&) { controller_->picked(); });
    settingConnection_ = controller_->setting().observe([this](const SettingValue&) { refresh(); });
    // Has to be stored before the refresh below, which adds the note's height to it.
    rowHeight_ = rowHeight;
    if (type == DropdownType::autoRotation) {
        // Under the dropdown, in the rows' text colour: what the display cannot do, or what the desktop
        // did with the last pick.
        note_ = new QLabel(this);
        note_->setWordWrap(true);
        note_->setFont(sdk::kitFont(12));
        note_->setGeometry(kLabelWidth, rowHeight, static_cast<int>(DropdownNewView::kWidth), 0);
        // Captures the theme object itself rather than `services`, as the callback is kept by the
        // theme connection after the constructor returns.
        const auto paint = [this, &theme = services.theme] {
            QPalette palette = note_->palette();
            palette.setColor(QPalette::WindowText,
                             sdk::toQColor(theme.themedColor(sdk::ColorAsset::sliderTextForegroundColor)));
            note_->setPalette(palette);
        };
        paint();
        themeConnection_ = services.theme.observe(paint);
        noteConnection_ = controller_->note.observe([this](const std::string&) { refresh(); });
    }
    refresh();
}

// Stops polling while the controller and the widgets still exist, before the members are
// destroyed.
CardDropdownView::~CardDropdownView() {
    if (poller_) {
        poller_->stop();
    }
}

// Showing and hiding drive the controller, so rotation is polled only on screen. A row hidden by
// its own setting in refresh() also ends up in hideEvent.
void CardDropdownView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    controller_->appear();
}

void CardDropdownView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    controller_->disappear();
}

// Brings the whole row in line with the setting and the note. It runs on each change of either,
// and once at construction, so it must give the same result however often it is called.
void CardDropdownView::refresh() {
    const SettingValue value = controller_->setting().get();
    setVisible(value.isVisible);
    // Both must hold: the setting allows use, and the controller has choices to offer, which fails
    // when the display cannot be turned.
    const bool enabled = value.isEnable && controller_->offersChoices();
    dropdown_->setEnabled(enabled);
    // An open list would otherwise stay up over a dropdown that no longer takes input.
    if (!enabled) {
        controller_->isDropdownVisible.set(false);
    }
    if (note_) {
        const QString text = QString::fromStdString(controller_->note.get());
        note_->setText(text);
        // The label wraps, so its height follows from the fixed width. A note 30 high makes the
        // row 32 + 30 + 4 = 66; without a note it returns to 32.
        const int height = text.isEmpty() ? 0 : note_->heightForWidth(note_->width());
        note_->setFixedHeight(height);
        note_->setVisible(!text.isEmpty());
        setFixedHeight(rowHeight_ + (text.isEmpty() ? 0 : height + 4));
    }
}

// The plan is fixed here for the card's lifetime; the column builder and the heading updates both
// walk it by index.
PictureCardView::PictureCardView(const CardServices& services, Card card, double itemSpacing, QWidget* parent)
    : QWidget(parent),
      theme_(services.theme),
      services_(services),
      card_(card),
      itemSpacing_(itemSpacing),
      plan_(card == Card::image ? imageCardRows(services.line) : colorCardRows(services.line)) {
    setFixedSize(kWidth, kHeight);
    auto* scroll = new sdk::CustomScrollView(
        theme_, [this] { return buildColumn(); }, kWidth, kHeight - kTitleHeight, Qt::transparent, this);
    scroll->setGeometry(0, kTitleHeight, kWidth, kHeight - kTitleHeight);
    connections_.push_back(theme_.observe([this] { update(); }));
    refreshHeadings();
}

PictureCardView::~PictureCardView() = default;

// Makes one widget per plan row, in plan order. The column has no parent here; it is handed to the
// scroll view that asked for it.
QWidget* PictureCardView::buildColumn() {
    auto* column = new QWidget;
    column->setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(column);
    const bool color = card_ == Card::color;
    layout->setContentsMargins(color ? 12 : 0, 26, 0, color ? 76 : 20);
    layout->setSpacing(static_cast<int>(itemSpacing_));
    // Emptied first so that index i in this list always means row i of the plan, also when the
    // column is built again.
    rows_.clear();
    auto& settings = services_.settings;
    auto& manager = settings.context().deviceManager();
    QString heading;  // the last heading above the row, for the rows' accessible names
    for (std::size_t i = 0; i < plan_.size(); ++i) {
        const CardRowPlan& row = plan_[i];
        QWidget* widget = nullptr;
        switch (row.kind) {
            case CardRowPlan::Kind::slider:
            case CardRowPlan::Kind::rgbSlider: {
                const SliderColors colors = sliderColors(row.channel);
                // Card prefix and plan index together tell the rows apart: row 3 gives "color:3"
                // on one card and "image:3" on the other.
                const std::string key = std::string(color ? "color:" : "image:") + std::to_string(i);
                // `row.setting` is a pointer to member, so the plan decides which field of the
                // shared settings this slider is bound to.
                auto* slider = new CardSliderItemView(
                    theme_, settings.*row.setting, kSliderHeight, std::string(row.label), 0, row.scale,
                    row.kind == CardRowPlan::Kind::rgbSlider, colors.knob, colors.gradient,
                    fanOutSender(services_.work, manager, services_.device,
                                 vcpSetter(services_.clock, row.setter), key),
                    services_.device);
                slider->setHeading(heading);
                widget = slider;
                break;
            }
            case CardRowPlan::Kind::dropdown: {
                auto* card = new CardDropdownView(services_, row.label, row.dropdown, kDropdownHeight,
                                                  DropdownDirection::drop_down);
                // Puts the section in front of the row's own name, so that equal labels under
                // different headings can be told apart by a screen reader.
                if (!heading.isEmpty()) {
                    card->dropdown()->setAccessibleName(heading + " " + card->dropdown()->accessibleName());
                }
                widget = card;
                break;
            }
            case CardRowPlan::Kind::heading: {
                // Stays in force for the rows that follow until the next heading replaces it.
                heading = QString::fromStdString(sdk::kitText(std::string(row.label)));
                auto* text = new CustomText(theme_, heading, Qt::AlignLeft, nullptr, true);
                text->setContentsMargins(11, 0, 0, 0);
                text->setFixedHeight(20);
                widget = text;
                // A heading depends on several settings, so a change in one of them has its
                // visibility worked out afresh.
                for (const auto member : row.headingOf) {
                    connections_.push_back(
                        (settings.*member).observe([this](const SettingValue&) { refreshHeadings(); }));
                }
                break;
            }
            case CardRowPlan::Kind::switchRow: {
                // This snapshot gives the switch its initial state; the observer below carries
                // later changes of the same two flags.
                const SwitchSetting dnlr = settings.dnlr.get();
                auto* view = new SwitchButtonView(theme_, std::string(row.label),
                                                  vcpSetter(services_.clock, row.setter), services_.device,
                                                  dnlrBinding(settings), dnlr.isEnable, dnlr.isVisible,
                                                  services_.work, manager, services_.logger);
                connections_.push_back(settings.dnlr.observe([view](const SwitchSetting& s) {
                    view->setEnable(s.isEnable);
                    view->setVisible(s.isVisible);
                }));
                widget = view;
                break;
            }
        }
        // Without an alignment the layout stretches a heading over the full width, while the other
        // rows keep their own width and are centred.
        layout->addWidget(widget, 0,
                          row.kind == CardRowPlan::Kind::heading ? Qt::Alignment() : Qt::AlignHCenter);
        // Comes on top of the layout's spacing: a spacing of 10 and a padding of 6 leave 16 below
        // the row.
        if (row.bottomPadding > 0) {
            layout->addSpacing(static_cast<int>(row.bottomPadding));
        }
        rows_.push_back(widget);
    }
    // Takes up the spare height, so a short column stays at the top instead of spreading out.
    layout->addStretch(1);
    return column;
}

void PictureCardView::refreshHeadings() {
    // Bounded by both lists, because this can run before the column is built or while it is still
    // being filled. Only headings are touched; a dropdown row sets its own visibility.
    for (std::size_t i = 0; i < plan_.size() && i < rows_.size(); ++i) {
        if (plan_[i].kind == CardRowPlan::Kind::heading) {
            rows_[i]->setVisible(headingShown(plan_[i], services_.settings));
        }
    }
}

void PictureCardView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, kWidth, kHeight);
    const auto border = theme_.themedColor(sdk::ColorAsset::cardBorderColor);
    // The clip rounds the background and the upper corners of the title bar. It is lifted before
    // the outline, which would otherwise lose the part of its stroke outside the path.
    painter.setClipPath(sdk::roundedRectPath(box, 8));
    painter.fillRect(box, sdk::toQColor(theme_.themedColor(sdk::ColorAsset::cardBackgroundColor)));
    const QRectF bar(0, 0, kWidth, kTitleHeight);
    painter.fillRect(bar, sdk::toQColor(theme_.themedColor(sdk::ColorAsset::cardTitleBackgroundColor)));
    painter.setPen(QPen(sdk::toQColor(border), 1));
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset centres the 1-wide pen on whole pixels, keeping the line sharp.
    painter.drawRect(bar.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.setClipping(false);
    sdk::outlineRoundedRect(painter, box, 8, border);
    painter.setFont(sdk::kitFont(16));
    painter.setPen(sdk::toQColor(theme_.themedColor(sdk::ColorAsset::textPrimaryColor)));
    const std::string title = card_ == Card::image ? "Image" : "Color";
    painter.drawText(bar.adjusted(24, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromStdString(sdk::kitText(title)));
}

}  // namespace lumora::presets
