/*
 * Builds the page for choosing favourite window layouts: a switch in the panel's head, explaining
 * texts, and a scrolling grid of 16 painted cards. A click goes to the page model, and refresh()
 * then sets the switch and repaints the cards, which read their selection from the model while
 * painting. Whether the desktop lets other programs' windows be moved is asked once, in the
 * constructor. If it does not, the switch and the cards stay disabled for the life of the page and
 * a text gives the reason.
 */
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "lumora/platform/desktop_capabilities.h"
#include "lumora/uikit/button_styles.h"
#include "lumora/uikit/kit_button.h"
#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/kit_resources.h"
#include "lumora/uikit/switch_button.h"
#include "pages/card_looks.h"
#include "pages/mode_pages.h"
#include "pages/page_widgets.h"

namespace lumora::multimonitor {

namespace {

// Used both as the size of each button and as the area its painter fills, so the two cannot drift
// apart.
constexpr QSize kCellSize(221, 77);

// Paints from back to front: frame, checkbox ground, its border, check mark, icon. A blank card
// ends after the frame.
void paintLayoutCard(QPainter& painter, const LayoutCardLook& look, const sdk::BundlePtr& bundle) {
    const QRectF box(QPointF(0, 0), QSizeF(kCellSize));
    paintCardFrame(painter, look.frame, box.size(), bundle);
    if (look.frame.blank) {
        return;
    }
    // The parts are centred on the card's height. With 77 pixels the middle is 38.5, so the
    // checkbox spans 28.5 to 48.5 and the icon 14.5 to 62.5. The checkbox ends at x = 35 and the
    // icon starts 10 further, at 45.
    const double middle = box.height() / 2;
    const QRectF checkbox(15, middle - 10, 20, 20);
    const QPainterPath clip = sdk::roundedRectPath(checkbox, look.checkboxRadius);
    painter.fillPath(clip, assetColour(look.checkboxFill, bundle));
    sdk::outlineRoundedRect(painter, checkbox, look.checkboxRadius,
                            sdk::fromQColor(assetColour(look.checkboxBorder, bundle)));
    if (look.checkMark) {
        paintImage(painter, *look.checkMark, bundle, checkbox);
    }
    if (look.icon) {
        paintImage(painter, *look.icon, bundle, QRectF(checkbox.right() + 10, middle - 24, 48, 48));
    }
}

}  // namespace

MultiFrameView::MultiFrameView(const ModePageParts& parts, QWidget* parent) : QWidget(parent), parts_(parts) {
    const ModePanelLook look = modePanelLook(parts_.theme, MultiScreenMode::multiFrame);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Made without a parent because the panel, which takes the switch as an argument, does not
    // exist yet.
    switch_ = new sdk::SwitchButton(parts_.themeEnvironment, false, false, nullptr);
    switch_->setAccessibleName(sdk::toQString(sdk::kitText("Multi Frame")));
    connect(switch_, &QAbstractButton::clicked, this, [this] {
        parts_.model.toggleMultiFrameEnable();
        refresh();
    });
    auto* panel =
        new ModePanel(look, parts_.bundle, "Multi Frame Mode Setting", "Multi Frame", switch_, this);
    layout->addWidget(panel);

    auto* texts = new QWidget(panel);
    auto* textsLayout = new QVBoxLayout(texts);
    textsLayout->setContentsMargins(15, 5, 15, 0);
    textsLayout->setSpacing(5);
    const QColor description = assetColour(look.description, parts_.bundle);
    textsLayout->addWidget(
        pageText("Select Favorite MultiFrame Layout", 14, TextWeight::light, description, texts));
    textsLayout->addWidget(pageText("Please select 1~3 frequently used items as multiframe options", 14,
                                    TextWeight::light, description, texts));
    const auto desktop = platform::desktopCapabilities();
    // Kept in a member because refresh() needs it on each call. It is not read again, so enabling
    // the extension below leaves the cards disabled until the program starts anew.
    movesWindows_ = desktop.movesOtherWindows;
    if (!movesWindows_) {
        auto* needsX11 = pageText("Window snapping is not available here: " + desktop.whyNoWindowMoves + ".",
                                  14, TextWeight::light, description, texts);
        needsX11->setWordWrap(true);
        textsLayout->addWidget(needsX11);
        // The button is offered where the desktop supplies a function for it. Otherwise the reason
        // above stands alone.
        if (desktop.enableWindowMoves) {
            auto* row = new QWidget(texts);
            auto* rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(0, 5, 0, 0);
            rowLayout->setSpacing(15);
            enableExtension_ = new sdk::KitButton(parts_.themeEnvironment, QStringLiteral("Enable the extension"),
                                                  std::make_unique<sdk::PrimaryButtonStyle>(210, 32, 14), row);
            rowLayout->addWidget(enableExtension_, 0, Qt::AlignTop);
            enableStatus_ = pageText("", 14, TextWeight::light, description, row);
            enableStatus_->setWordWrap(true);
            rowLayout->addWidget(enableStatus_, 1);
            textsLayout->addWidget(row);
            // The function is copied into the lambda, since the capabilities are a local of the
            // constructor. On success the button is disabled and the old reason hidden. On failure
            // the button stays usable for another try and the status shows why.
            connect(enableExtension_, &QAbstractButton::clicked, this,
                    [this, needsX11, enable = desktop.enableWindowMoves] {
                std::string why;
                if (enable(&why)) {
                    // One text for the one state: the reason it was not available is past.
                    needsX11->hide();
                    enableStatus_->setText(QStringLiteral(
                        "Enabled. Window snapping works from the next start of Lumora Center."));
                    enableExtension_->setEnabled(false);
                } else {
                    enableStatus_->setText(sdk::toQString("GNOME Shell did not enable it: " + why + "."));
                }
            });
        }
    }
    panel->content()->addWidget(texts);

    auto* scroll = pageScrollArea(assetColour(look.bandTitle, parts_.bundle), panel);
    auto* grid = new QWidget(scroll);
    grid->setAttribute(Qt::WA_TranslucentBackground);
    auto* gridLayout = new QGridLayout(grid);
    gridLayout->setContentsMargins(15, 10, 15, 10);
    gridLayout->setVerticalSpacing(20);
    // Each painter and handler captures the index by value, and the model is asked with that same
    // index, counted from 0. The name counts from 1, so index 0 is described as "Layout 1".
    for (int i = 0; i < 16; ++i) {
        cells_[i] = new PaintedButton(
            parts_.themeEnvironment, kCellSize,
            [this, i](QPainter& painter, const sdk::ButtonConfiguration& configuration) {
                // The check mark comes from the working favourites themselves.
                paintLayoutCard(
                    painter,
                    layoutCardLook(parts_.theme, {i, configuration.isEnabled, configuration.isPressed,
                                                  configuration.isHovered, parts_.model.isLayoutSelected(i),
                                                  parts_.model.favouriteCount()}),
                    parts_.bundle);
            },
            grid);
        cells_[i]->describe(QString("Layout %1").arg(i + 1),
                            [this, i] { return parts_.model.isLayoutSelected(i); });
        connect(cells_[i], &QAbstractButton::clicked, this, [this, i] {
            parts_.model.clickLayout(i);
            refresh();
        });
        // Fills the grid row by row, four to a row: index 6 goes to row 1, column 2, both counted
        // from 0.
        gridLayout->addWidget(cells_[i], i / 4, i % 4, Qt::AlignCenter);
    }
    setPageScrollContent(*scroll, grid);
    panel->content()->addWidget(scroll, 1);
    refresh();
}

// Takes the working value of the switch from the controller. A card needs both that value and a
// desktop that moves windows. With the value on and no such desktop, the switch shows on but
// cannot be clicked, and the cards are disabled.
void MultiFrameView::refresh() {
    const bool enabled = parts_.model.controller()->multiFrameController->tempIsMultiFrameEnable.get();
    switch_->setButtonState(enabled);
    switch_->setEnabled(movesWindows_);
    for (auto* cell : cells_) {
        cell->setEnabled(enabled && movesWindows_);
        // setEnabled() does nothing when the value is unchanged, so a new selection needs this
        // repaint to show.
        cell->update();
    }
}

}  // namespace lumora::multimonitor
