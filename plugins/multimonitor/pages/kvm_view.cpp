/*
 * Builds the KVM settings page once, in the constructor, as a scrolling column of rows, and
 * afterwards only updates it through refresh(). The page keeps no settings of its own: a click
 * calls the page model, and where it can change what is shown, refresh() then reads the model
 * again. The instructions and the hotkey choice share the column, and refresh() shows one and
 * hides the other. What the desktop can do with global keys is asked once, while building, and
 * decides which widgets exist at all. Members of rows that were not built stay null.
 */
#include <QApplication>
#include <QClipboard>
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
#include "pages/mode_pages.h"
#include "pages/page_widgets.h"

namespace lumora::multimonitor {

namespace {

// One key of the hotkey row: the bit it stands for in the hotkey, the text painted on it, and the
// shape that gives its size and background.
struct KeyRow {
    // Tested against the model's working hotkey to paint the key as chosen, and passed to the
    // model on a click.
    KVMHotkey member;
    const char* keyText;
    KeyType shape;
};
// The hotkey row's keys, named as a Linux keyboard prints them: the option bit is pressed with Alt,
// the command bit with Super.
constexpr std::array<KeyRow, 4> kKeys{{{KVMHotkey::option, "Alt", KeyType::longKey},
                                       {KVMHotkey::command, "Super", KeyType::longKey},
                                       {KVMHotkey::shift, "Shift", KeyType::longKey},
                                       {KVMHotkey::left, "Left", KeyType::longKey}}};

// Makes a widget with a margin-free vertical layout. Callers rely on that layout being a
// QVBoxLayout, since the constructor casts it back to add a stretch.
QWidget* column(QWidget* parent, int spacing) {
    auto* widget = new QWidget(parent);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return widget;
}

// The layout of a row without margins.
QHBoxLayout* horizontalLayout(QWidget* row, int spacing) {
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

}  // namespace

// The page's colours, read from the bundle once for all its rows.
struct KVMView::Colours {
    QColor section;
    QColor description;
    QColor divider;
    QColor hotkeyText;
};

// Copies the parts, but the model and the theme environment inside them are references, so both
// must outlive the page. The rows are built top to bottom, and refresh() comes last because it
// uses the switch, the labels and the keys without a null check.
KVMView::KVMView(const ModePageParts& parts, QWidget* parent) : QWidget(parent), parts_(parts) {
    const KVMPageColours look = kvmPageColours(parts_.theme);
    // This is a local of the constructor and the rows get it by reference. A lambda that runs
    // later must copy the colour it needs, as the painter of the FAQ link does.
    const Colours colours{
        assetColour(look.sectionTitle, parts_.bundle), assetColour(look.description, parts_.bundle),
        assetColour(look.divider, parts_.bundle), assetColour(look.hotkeyText, parts_.bundle)};
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* panel = new ModePanel(modePanelLook(parts_.theme, MultiScreenMode::kvm), parts_.bundle,
                                "KVM Mode Setting", "KVM", nullptr, this);
    layout->addWidget(panel);

    auto* scroll = pageScrollArea(colours.section, panel);
    auto* body = column(scroll, 30);
    body->setAttribute(Qt::WA_TranslucentBackground);
    // Replaces the zero margins that column() sets, so the rows stand off the edges of the scroll
    // area.
    body->layout()->setContentsMargins(15, 10, 15, 10);
    setPageScrollContent(*scroll, body);
    panel->content()->addWidget(scroll);

    body->layout()->addWidget(buildSwitchRow(body, colours));
    body->layout()->addWidget(buildDivider(body, colours));
    // The instructions while automatic switching is on, the hotkey choice otherwise.
    body->layout()->addWidget(buildInstructions(body, colours));
    body->layout()->addWidget(buildHotkeyChoice(body, colours));
    // layout() returns a plain QLayout, which has no addStretch(). The cast holds because column()
    // made the layout. The stretch keeps the rows at the top when they are shorter than the view.
    static_cast<QVBoxLayout*>(body->layout())->addStretch();
    refresh();
}

// The title and explanation on the left, the switch pushed to the right edge by a stretch. The
// right margin comes from the panel look of the KVM mode.
QWidget* KVMView::buildSwitchRow(QWidget* body, const Colours& colours) {
    auto* switchRow = new QWidget(body);
    auto* switchLayout = new QHBoxLayout(switchRow);
    switchLayout->setContentsMargins(
        0, 0, static_cast<int>(modePanelLook(parts_.theme, MultiScreenMode::kvm).switchTrailingPadding), 0);
    auto* texts = column(switchRow, 5);
    // A fixed width gives the word-wrapped explanation a definite line length, whatever the width
    // of the page.
    texts->setFixedWidth(800);
    texts->layout()->addWidget(pageText("Nimble KVM", 16, TextWeight::light, colours.section, texts));
    auto* explanation =
        pageText("Allows you to control two devices connected to the monitor with one keyboard and mouse.",
                 14, TextWeight::light, colours.description, texts);
    explanation->setWordWrap(true);
    texts->layout()->addWidget(explanation);
    switchLayout->addWidget(texts);
    switchLayout->addStretch();
    switch_ = new sdk::SwitchButton(parts_.themeEnvironment, false, false, switchRow);
    switch_->setAccessibleName(sdk::toQString(sdk::kitText("Nimble KVM")));
    // The model toggles first, then refresh() sets the switch from the model, so it shows the
    // model's state rather than what the click alone suggests.
    connect(switch_, &QAbstractButton::clicked, this, [this] {
        parts_.model.toggleNimbleKVM();
        refresh();
    });
    switchLayout->addWidget(switch_);
    return switchRow;
}

QWidget* KVMView::buildDivider(QWidget* body, const Colours& colours) {
    auto* divider = new QWidget(body);
    divider->setFixedHeight(1);
    // A plain child widget does not paint its own background. Without this flag the Window colour
    // set below would not appear and the line would be invisible.
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, colours.divider);
    divider->setPalette(dividerPalette);
    return divider;
}

QWidget* KVMView::buildInstructions(QWidget* body, const Colours& colours) {
    // Set before the lines are made, because they and the FAQ row take it as their parent.
    // refresh() later hides or shows them all through this one widget.
    instructions_ = column(body, 5);
    for (const char* line :
         {"1. Please make sure your monitor is connected with USB Type-C as one of your singal source.",
          "2. After connecting and enabled Nimble KVM, the APP will automatically download in your device, "
          "choose allow this application to run this function on your device.",
          "3. You can drag your file from your one device to another device."}) {
        auto* text = pageText(line, 14, TextWeight::light, colours.description, instructions_);
        text->setWordWrap(true);
        instructions_->layout()->addWidget(text);
    }
    instructions_->layout()->addWidget(buildFaqRow(instructions_, colours));
    return instructions_;
}

// The fourth line of the instructions, with its last word as a link. The link is a painted button,
// so it needs its own size, cursor and description.
QWidget* KVMView::buildFaqRow(QWidget* parent, const Colours& colours) {
    auto* moreRow = new QWidget(parent);
    auto* moreLayout = horizontalLayout(moreRow, 5);
    moreLayout->addWidget(
        pageText("4. For more info please click :", 14, TextWeight::light, colours.description, moreRow));
    const QString here = sdk::toQString(sdk::kitText("Here"));
    QFont linkFont = sdk::kitFont(14);
    linkFont.setWeight(QFont::Bold);
    // Measured with the bold font the painter uses, plus 2 pixels each way for slack. The
    // underline is added on hover while painting and does not change this size.
    const QSize linkSize = QFontMetrics(linkFont).size(Qt::TextSingleLine, here) + QSize(2, 2);
    faqLink_ = new PaintedButton(
        parts_.themeEnvironment, linkSize,
        [here, linkFont, description = colours.description](QPainter& painter,
                                                            const sdk::ButtonConfiguration& configuration) {
            QFont font = linkFont;
            font.setUnderline(configuration.isHovered);
            painter.setFont(font);
            painter.setPen(description);
            painter.drawText(QRectF(0, 0, painter.device()->width(), painter.device()->height()),
                             Qt::AlignCenter, here);
        },
        moreRow);
    faqLink_->setCursor(Qt::PointingHandCursor);
    faqLink_->describe(here);
    connect(faqLink_, &QAbstractButton::clicked, this, [this] { parts_.model.openFAQ(); });
    moreLayout->addWidget(faqLink_);
    moreLayout->addStretch();
    return moreRow;
}

// Builds one of two variants. Where the desktop binds shortcuts or watches keys, a status line
// follows its answer. Elsewhere the command to bind by hand takes that place. The hotkey row and
// the owner line follow in both.
QWidget* KVMView::buildHotkeyChoice(QWidget* body, const Colours& colours) {
    hotkeyChoice_ = column(body, 5);
    hotkeyChoice_->layout()->addWidget(
        pageText("Setup Hotkey", 16, TextWeight::light, colours.section, hotkeyChoice_));
    hotkeyChoice_->layout()->addWidget(pageText("Choose frequently used items as hotkey options", 14,
                                                TextWeight::light, colours.description, hotkeyChoice_));
    const auto desktop = parts_.model.desktopCapabilities();
    if (desktop.bindsGlobalShortcuts || desktop.watchesGlobalKeys) {
        // Where the keys are watched, the line shows only a refusal (KDE's global shortcuts bind them).
        globalShortcutStatus_ = pageText("", 14, TextWeight::light, colours.description, hotkeyChoice_);
        globalShortcutStatus_->setWordWrap(true);
        hotkeyChoice_->layout()->addWidget(globalShortcutStatus_);
        // The desktop answers later (it may ask its user): the line follows it.
        globalShortcutChanged_ = parts_.model.controller()->kvmController->globalShortcut->state.observe(
            [this](const KVMGlobalShortcutState&) { refresh(); });
    } else {
        // On this path globalShortcutStatus_ stays null, which refresh() checks. On the other path
        // the copy and add buttons stay null.
        addNoGlobalHotkey(desktop.whyNoGlobalKeys, colours);
    }
    hotkeyChoice_->layout()->addWidget(buildHotkeyRow(hotkeyChoice_, colours));
    hotkeyOwner_ = pageText("", 14, TextWeight::light, colours.description, hotkeyChoice_);
    hotkeyOwner_->setWordWrap(true);
    hotkeyChoice_->layout()->addWidget(hotkeyOwner_);
    return hotkeyChoice_;
}

// One answer of the model picks both the end of the sentence and whether the shortcut row exists,
// so the text never promises a button that is not there.
void KVMView::addNoGlobalHotkey(const std::string& whyNoGlobalKeys, const Colours& colours) {
    const bool desktopShortcut = parts_.model.offersKVMDesktopShortcut();
    auto* noHotkey = pageText(
        "A global hotkey is not available here (" + whyNoGlobalKeys +
            (desktopShortcut ? "): the desktop's own keyboard settings can run this command on the "
                               "combination chosen below instead."
                             : "): bind this command to a shortcut in the desktop's keyboard settings "
                               "instead."),
        14, TextWeight::light, colours.description, hotkeyChoice_);
    noHotkey->setWordWrap(true);
    hotkeyChoice_->layout()->addWidget(noHotkey);
    hotkeyChoice_->layout()->addWidget(buildCommandRow(hotkeyChoice_, colours));
    if (desktopShortcut) {
        hotkeyChoice_->layout()->addWidget(buildShortcutRow(hotkeyChoice_, colours));
    }
}

// Shows the command and a button that copies it. The text is fetched once and captured by value,
// so the clipboard gets exactly what the label shows.
QWidget* KVMView::buildCommandRow(QWidget* parent, const Colours& colours) {
    auto* commandRow = new QWidget(parent);
    auto* commandLayout = horizontalLayout(commandRow, 15);
    // This installation's program by its full path: a desktop's shortcut runs it from anywhere.
    const QString commandLine = sdk::toQString(parts_.model.kvmSwitchCommandLine());
    auto* command = pageText("", 16, TextWeight::light, colours.hotkeyText, commandRow);
    command->setText(commandLine);
    // Lets the user mark the command and copy it by hand as well.
    command->setTextInteractionFlags(Qt::TextSelectableByMouse);
    commandLayout->addWidget(command);
    copyCommand_ = new sdk::KitButton(parts_.themeEnvironment, QStringLiteral("Copy"),
                                      std::make_unique<sdk::SecondaryButtonStyle>(90, 32, 14), commandRow);
    connect(copyCommand_, &QAbstractButton::clicked, this,
            [commandLine] { QApplication::clipboard()->setText(commandLine); });
    commandLayout->addWidget(copyCommand_);
    commandLayout->addStretch();
    return commandRow;
}

// Sets addShortcut_ and shortcutStatus_ together. refresh() relies on this pair: it tests the
// button and then uses both.
QWidget* KVMView::buildShortcutRow(QWidget* parent, const Colours& colours) {
    auto* shortcutRow = new QWidget(parent);
    auto* shortcutLayout = horizontalLayout(shortcutRow, 15);
    shortcutLayout->setContentsMargins(0, 5, 0, 0);
    addShortcut_ =
        new sdk::KitButton(parts_.themeEnvironment, QString::fromUtf8(MultiScreenPageModel::kAddShortcutText),
                           std::make_unique<sdk::PrimaryButtonStyle>(210, 32, 14), shortcutRow);
    // The model does the work, and refresh() then fetches the new button text, its enabled state
    // and the status line.
    connect(addShortcut_, &QAbstractButton::clicked, this, [this] {
        parts_.model.addKVMDesktopShortcut();
        refresh();
    });
    shortcutLayout->addWidget(addShortcut_, 0, Qt::AlignTop);
    shortcutStatus_ = pageText("", 14, TextWeight::light, colours.description, shortcutRow);
    shortcutStatus_->setWordWrap(true);
    // The stretch factor gives the status the rest of the row to wrap in, while the button stays
    // aligned to its first line.
    shortcutLayout->addWidget(shortcutStatus_, 1);
    return shortcutRow;
}

// The written hotkey on the left and the keys on the right. Four keys of 100 pixels, three pluses
// of 12 and the six gaps of 15 between them take 526 of the 925 pixels, and the rest is for the
// text.
QWidget* KVMView::buildHotkeyRow(QWidget* parent, const Colours& colours) {
    auto* hotkeyRow = new QWidget(parent);
    hotkeyRow->setFixedSize(925, 72);
    auto* rowLayout = horizontalLayout(hotkeyRow, 15);
    hotkeyText_ = pageText("", 16, TextWeight::light, colours.hotkeyText, hotkeyRow);
    rowLayout->addWidget(hotkeyText_);
    rowLayout->addStretch();
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        // A plus goes before each key but the first, which gives Alt + Super + Shift + Left.
        if (i > 0) {
            rowLayout->addWidget(buildPlus(hotkeyRow));
        }
        keys_[i] = buildKey(hotkeyRow, i);
        rowLayout->addWidget(keys_[i]);
    }
    return hotkeyRow;
}

PaintedButton* KVMView::buildPlus(QWidget* row) {
    auto* plus = new PaintedButton(
        parts_.themeEnvironment, QSize(12, 12),
        [this](QPainter& painter, const sdk::ButtonConfiguration&) {
            paintImage(painter, kvmPlusImage(parts_.theme), parts_.bundle, QRectF(0, 0, 12, 12));
        },
        row);
    // The plus is a button only in type: mouse events pass through it and no click is connected.
    plus->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A "+" between the keys: reached by Tab and named, so that going through the row reads
    // the combination as it is written ("Ctrl", "plus", "K").
    plus->setAccessibleName(QStringLiteral("plus"));
    plus->setFocusPolicy(Qt::TabFocus);
    return plus;
}

// Makes one key that holds no state: it asks the model's working hotkey whether it is chosen each
// time it is painted or described. A change in the model therefore shows after a repaint, which
// refresh() requests.
PaintedButton* KVMView::buildKey(QWidget* row, std::size_t index) {
    const KeyRow key = kKeys[index];
    // All the rows of kKeys are long keys at present and get 100 x 45. Another shape would get a
    // 45 x 45 square.
    const QSize size = key.shape == KeyType::longKey ? QSize(100, 45) : QSize(45, 45);
    auto* button = new PaintedButton(
        parts_.themeEnvironment, size,
        [this, key, size](QPainter& painter, const sdk::ButtonConfiguration& configuration) {
            // Read at paint time, so that the background and the text colour are picked from the
            // same state.
            const KeyState state{
                configuration.isPressed, configuration.isHovered,
                parts_.model.controller()->kvmController->tempHotkey.get().contains(key.member)};
            const QRectF frame(QPointF(0, 0), QSizeF(size));
            paintImage(painter, kvmKeyBackground(parts_.theme, key.shape, state), parts_.bundle, frame);
            QFont font = sdk::kitFont(14);
            font.setWeight(QFont::Light);
            painter.setFont(font);
            painter.setPen(assetColour(kvmKeyTextColour(parts_.theme, state), parts_.bundle));
            painter.drawText(frame, Qt::AlignCenter, QString::fromUtf8(key.keyText));
        },
        row);
    button->describe(QString::fromUtf8(key.keyText), [this, key] {
        return parts_.model.controller()->kvmController->tempHotkey.get().contains(key.member);
    });
    // refresh() repaints the whole row, not just this key, and rewrites the hotkey text and the
    // owner line.
    connect(button, &QAbstractButton::clicked, this, [this, key] {
        parts_.model.clickHotkeyKey(key.member);
        refresh();
    });
    // Keys nobody can press globally here and the desktop does not bind for us: the editor shows
    // the hotkey, the command above binds it.
    button->setEnabled(parts_.model.areHotkeyKeysEnabled());
    return button;
}

// Brings each widget in line with the model. It runs at the end of construction, after a click
// that changes something, and when the state of the global shortcut changes.
void KVMView::refresh() {
    switch_->setEnabled(parts_.model.isNimbleSwitchEnabled());
    switch_->setButtonState(parts_.model.isNimbleSwitchOn());
    // The two calls use opposite values of one answer, so exactly one of the two blocks is shown.
    instructions_->setVisible(parts_.model.showsInstructions());
    hotkeyChoice_->setVisible(!parts_.model.showsInstructions());
    hotkeyText_->setText(
        sdk::toQString(parts_.model.hotkeyText(sdk::kitText(MultiScreenPageModel::kHotkeyTextKey))));
    const std::string owner = parts_.model.hotkeyOwnerText();
    hotkeyOwner_->setText(sdk::toQString(owner));
    // A hidden label takes no room in the layout, so an empty text leaves no gap.
    hotkeyOwner_->setVisible(!owner.empty());
    // The keys read the hotkey while painting, so a repaint is all they need.
    for (auto* key : keys_) key->update();
    if (globalShortcutStatus_ != nullptr) {
        const std::string status = parts_.model.kvmGlobalShortcutStatus();
        globalShortcutStatus_->setText(sdk::toQString(status));
        globalShortcutStatus_->setVisible(!status.empty());
    }
    // Null unless the shortcut row was built. The status label is made in the same place, so this
    // check covers it too.
    if (addShortcut_ != nullptr) {
        const auto line = parts_.model.kvmDesktopShortcut();
        addShortcut_->setText(sdk::toQString(line.button));
        addShortcut_->setEnabled(line.buttonEnabled);
        shortcutStatus_->setText(sdk::toQString(line.status));
    }
}

}  // namespace lumora::multimonitor
