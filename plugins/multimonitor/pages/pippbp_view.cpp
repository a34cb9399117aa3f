/*
 * Builds the PIP/PBP page: a mode panel with a switch, a note and a scrolling grid of nine painted
 * cards, seven of them with an edit button. A click on the switch or a card goes to the model
 * first, and refresh() then copies the controller's state into the widgets. The cards keep no
 * selection of their own, as their painting and descriptions ask the controller when called. An
 * edit click calls the model and then raises showSettingsView_, the flag the settings sheet is
 * shown by; the sheet's close callback lowers it.
 */
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/kit_resources.h"
#include "lumora/uikit/popup_eula_view.h"
#include "lumora/uikit/switch_button.h"
#include "pages/card_looks.h"
#include "pages/mode_pages.h"
#include "pages/page_widgets.h"

namespace lumora::multimonitor {

namespace {

// The width is written out again in kEditX, so both must change together. Three cards take 894 of
// the 938 points between the grid's side margins in a 968-point panel, leaving 44 for the gaps and
// the scroll bar.
constexpr QSize kCardSize(298, 94);
constexpr QSize kEditSize(48, 48);
// Inside a card: the radio at 25 points from the leading edge, the icon 10 points after it; on the
// selected card the edit button 10 points from the trailing edge with its divider 10 points before.
constexpr double kRadioX = 25;
// The 20 is the radio's diameter, so the icon starts at 55. The edit button starts at 298 - 10 -
// 48 = 240 and its one-point divider at 240 - 10 - 1 = 229.
constexpr double kIconX = kRadioX + 20 + 10;
constexpr double kEditX = 298 - 10 - 48;
constexpr double kEditLineX = kEditX - 10 - 1;

void paintCard(QPainter& painter, const PIPPBPCardLook& look, const sdk::BundlePtr& bundle) {
    const QRectF box(QPointF(0, 0), QSizeF(kCardSize));
    paintCardFrame(painter, look.frame, box.size(), bundle);
    // A blank card is its frame alone, with no radio, icon or divider.
    if (look.frame.blank) {
        return;
    }
    const double middle = box.height() / 2;
    const QRectF radio(kRadioX, middle - 10, 20, 20);
    // The disc is filled without a pen and the ring is then drawn without a brush, so that the
    // ring's ellipse does not paint over the fill.
    painter.setPen(Qt::NoPen);
    painter.setBrush(assetColour(look.radioFill, bundle));
    painter.drawEllipse(radio);
    painter.setBrush(Qt::NoBrush);
    // A stroke lies half on each side of its path. Moving the path in by half the width keeps the
    // ring within the 20-point circle: a width of 2 moves it in by 1.
    const double half = look.radioBorderWidth / 2;
    painter.setPen(QPen(assetColour(look.radioBorder, bundle), look.radioBorderWidth));
    painter.drawEllipse(radio.adjusted(half, half, -half, -half));
    if (look.radioDot) {
        const double d = look.radioDotDiameter;
        painter.setPen(Qt::NoPen);
        painter.setBrush(assetColour(*look.radioDot, bundle));
        painter.drawEllipse(QRectF(radio.center().x() - d / 2, radio.center().y() - d / 2, d, d));
    }
    if (look.icon) {
        paintImage(painter, *look.icon, bundle, QRectF(kIconX, middle - 24, 48, 48));
    }
    if (look.editLine) {
        painter.fillRect(QRectF(kEditLineX, middle - 24, 1, 48), assetColour(*look.editLine, bundle));
    }
}

}  // namespace

// Shows the settings sheet over the root page while the card's flag is true.
class PIPPBPView::SheetPresenter {
public:
    SheetPresenter(QWidget& host, sdk::Published<bool>& shown, std::function<QWidget*()> build)
        : overlay(sdk::popupOverlay(host, shown, std::move(build))) {}
    // A QPointer turns null when the overlay is destroyed elsewhere, which the destructor and
    // settingsSheet() test for.
    QPointer<sdk::PopupOverlay> overlay;
};

PIPPBPView::PIPPBPView(const ModePageParts& parts, QWidget& sheetHost, QWidget* parent)
    : QWidget(parent), parts_(parts) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Created without a parent, because ModePanel makes it a child of its band.
    switch_ = new sdk::SwitchButton(parts_.themeEnvironment, false, false, nullptr);
    switch_->setAccessibleName(sdk::toQString(sdk::kitText("PIP/PBP")));
    connect(switch_, &QAbstractButton::clicked, this, [this] {
        parts_.model.togglePIPPBPEnable();
        refresh();
    });
    auto* panel = new ModePanel(modePanelLook(parts_.theme, MultiScreenMode::pippbp), parts_.bundle,
                                "PIP/PBP Mode Setting", "PIP/PBP", switch_, this);
    layout->addWidget(panel);

    const ModePanelLook look = modePanelLook(parts_.theme, MultiScreenMode::pippbp);
    // Starts empty and hidden; refresh() sets its text and shows it when there is something to
    // read.
    note_ = pageText("", 14, TextWeight::light, assetColour(look.description, parts_.bundle), panel);
    note_->setContentsMargins(15, 8, 15, 0);
    note_->setWordWrap(true);
    note_->hide();
    panel->content()->addWidget(note_);
    auto* scroll = pageScrollArea(assetColour(look.bandTitle, parts_.bundle), panel);
    auto* grid = new QWidget(scroll);
    grid->setAttribute(Qt::WA_TranslucentBackground);
    auto* gridLayout = new QGridLayout(grid);
    gridLayout->setContentsMargins(15, 10, 15, 10);
    gridLayout->setVerticalSpacing(20);
    for (int i = 0; i < 9; ++i) {
        cards_[i] = new PaintedButton(
            parts_.themeEnvironment, kCardSize,
            [this, i](QPainter& painter, const sdk::ButtonConfiguration& configuration) {
                paintCard(painter,
                          pippbpCardLook(
                              parts_.theme,
                              {i, configuration.isEnabled, configuration.isPressed, configuration.isHovered,
                               parts_.model.controller()->pippbpController->tempSelectedItem.get() == i}),
                          parts_.bundle);
            },
            grid);
        cards_[i]->describe(QString("PIP/PBP layout %1").arg(i + 1), [this, i] {
            return parts_.model.controller()->pippbpController->tempSelectedItem.get() == i;
        });
        connect(cards_[i], &QAbstractButton::clicked, this, [this, i] {
            parts_.model.clickPIPPBPCard(i);
            refresh();
        });
        // Only indices 0 to 6 get an edit button, which is why refresh() tests for null and
        // editButton() checks the range.
        if (i < 7) {
            PaintedButton* card = cards_[i];
            editButtons_[i] = new PaintedButton(
                parts_.themeEnvironment, kEditSize,
                [this, card](QPainter& painter, const sdk::ButtonConfiguration& configuration) {
                    paintImage(painter,
                               pippbpEditIcon(parts_.theme, card->isEnabled(), configuration.isPressed,
                                              configuration.isHovered),
                               parts_.bundle, QRectF(0, 0, 48, 48));
                },
                card);
            editButtons_[i]->describe(QString("Edit PIP/PBP layout %1").arg(i + 1));
            // As a child of the card it is placed in card coordinates: x is 240 and y is (94 - 48)
            // / 2 = 23, level with the divider that paintCard draws.
            editButtons_[i]->move(static_cast<int>(kEditX), (kCardSize.height() - kEditSize.height()) / 2);
            connect(editButtons_[i], &QAbstractButton::clicked, this, [this] {
                // The model goes before the flag, so that its changes are in place when the sheet
                // comes up; the sheet's constructor reads the flagged options just once.
                parts_.model.openPIPPBPSettings();
                showSettingsView_.set(true);
            });
        }
        // Fills the grid row by row: card 5 goes to row 1, column 2.
        gridLayout->addWidget(cards_[i], i / 3, i % 3, Qt::AlignCenter);
    }
    // Row 3 is empty and takes the spare height, which keeps the three card rows together at the
    // top.
    gridLayout->setRowStretch(3, 1);
    setPageScrollContent(*scroll, grid);
    panel->content()->addWidget(scroll);

    sheet_ = new SheetPresenter(sheetHost, showSettingsView_, [this] {
        return new PIPPBPSettingsView(
            parts_, [this] { showSettingsView_.set(false); }, nullptr);
    });
    // Must follow the building of the switch, the note and the cards, since it touches them all.
    refresh();
}

PIPPBPView::~PIPPBPView() {
    // The overlay was made over sheetHost, so it is deleted here explicitly. Members are destroyed
    // after this body, so the flag still exists at that point.
    if (sheet_->overlay) {
        delete sheet_->overlay.data();  // the sheet refers to this page's flag
    }
    delete sheet_;
}

PaintedButton* PIPPBPView::editButton() const {
    // The selection may lie outside the cards that can be edited: 7, 8 or a negative value gives
    // null.
    const std::int64_t selected = parts_.model.controller()->pippbpController->tempSelectedItem.get();
    return selected >= 0 && selected < 7 ? editButtons_[static_cast<std::size_t>(selected)] : nullptr;
}

QWidget* PIPPBPView::settingsSheet() const {
    // Gives the sheet only while the overlay exists and the flag is up, otherwise null.
    return sheet_->overlay && showSettingsView_.get() ? sheet_->overlay->content() : nullptr;
}

void PIPPBPView::refresh() {
    const auto& pip = *parts_.model.controller()->pippbpController;
    switch_->setButtonState(pip.tempIsPIPPBPEnable.get());
    switch_->setEnabled(!pip.isReadingMonitor.get());
    note_->setText(QString::fromStdString(pip.readingNote.get()));
    // A hidden note takes no room in the layout, so the grid moves up when there is no text.
    note_->setVisible(!pip.readingNote.get().empty());
    for (int i = 0; i < 9; ++i) {
        cards_[i]->setEnabled(parts_.model.isPIPPBPCardEnabled(i));
        if (editButtons_[i] != nullptr) {
            // At most one edit button shows, the selected card's; with card 7 or 8 selected there
            // is none.
            editButtons_[i]->setVisible(pip.tempSelectedItem.get() == i);
        }
        // Asks for a repaint explicitly, because a changed selection lives in the controller and
        // alters no property of the card that would trigger one.
        cards_[i]->update();
    }
}

}  // namespace lumora::multimonitor
