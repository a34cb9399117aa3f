/*
 * Builds and paints the PIP/PBP settings sheet: a title, a row with two dropdowns for each of the
 * two windows, and the Cancel and Confirm buttons. The constructor takes four option lists from
 * the controller, seeds a selection from the option flagged in each, and hands list and selection
 * to a dropdown as bindings. Confirm calls the model and then the close callback, while Cancel
 * calls the callback alone. The dimming and the sheet's ground are painted in paintEvent; the
 * window pictures and the divider are plain widgets painted through eventFilter.
 */
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "lumora/uikit/button_styles.h"
#include "lumora/uikit/dropdown_view.h"
#include "lumora/uikit/kit_button.h"
#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/kit_resources.h"
#include "pages/mode_pages.h"
#include "pages/page_widgets.h"

namespace lumora::multimonitor {

namespace {

// Used both for the laid-out sheet widget and for sheetRect(), so that the painted ground stays
// under the content.
constexpr double kSheetWidth = 616;
constexpr double kSheetHeight = 376;
constexpr const char* kNotAvailable = "Not avaliable";  // spelled so

// The option the list marks as chosen, which the head shows.
std::optional<sdk::DropdownOption> flagged(const std::vector<sdk::DropdownOption>& options) {
    // The first flagged option wins. An empty list, or one with nothing flagged, gives nullopt and
    // so an empty selection.
    for (const auto& option : options) {
        if (option.isSelected()) return option;
    }
    return std::nullopt;
}

}  // namespace

PIPPBPSettingsView::PIPPBPSettingsView(const ModePageParts& parts, std::function<void()> close,
                                       QWidget* parent)
    : QWidget(parent), parts_(parts), close_(std::move(close)) {
    // The model must already hold a controller with a pippbpController when the sheet is built.
    auto& pip = *parts_.model.controller()->pippbpController;
    const SheetColours colours = sheetColours(parts_.theme);
    const QColor label = assetColour(colours.label, parts_.bundle);
    // The order is window A before B and, within a window, Tavrin before input source. It has to
    // match the slot computed in the loop below, or a dropdown would be bound to another one's
    // list.
    std::array<sdk::Published<std::vector<sdk::DropdownOption>>*, 4> lists{
        &pip.tavrinOptionsA, &pip.inpuSourceOptionsA, &pip.tavrinOptionsB, &pip.inpuSourceOptionsB};
    for (std::size_t i = 0; i < lists.size(); ++i) {
        selections_[i].set(flagged(lists[i]->get()));
    }

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* sheet = new QWidget(this);
    sheet->setFixedSize(static_cast<int>(kSheetWidth), static_cast<int>(kSheetHeight));
    outer->addWidget(sheet, 0, Qt::AlignCenter);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* title =
        pageText("PIP/PBP Settings", 16, TextWeight::light, assetColour(colours.title, parts_.bundle), sheet);
    title->setContentsMargins(15, 10, 15, 10);
    layout->addWidget(title);

    auto* rows = new QWidget(sheet);
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(25, 35, 25, 35);
    rowsLayout->setSpacing(25);
    for (int window = 0; window < 2; ++window) {
        const bool windowB = window == 1;
        auto* row = new QWidget(rows);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(10, 0, 10, 0);
        auto* picture = new QWidget(row);
        picture->setFixedSize(60, 60);
        // The object name carries the image name to eventFilter. It is taken here from the item
        // selected during construction, so a later change of selection does not alter the picture
        // through this line.
        picture->setObjectName(
            sdk::toQString(sheetWindowPicture(parts_.theme, pip.tempSelectedItem.get(), windowB)));
        picture->installEventFilter(this);
        rowLayout->addWidget(picture);
        rowLayout->addStretch();
        for (int kind = 0; kind < 2; ++kind) {
            // For example, the input source of the second window has window 1 and kind 1, so its
            // slot is 1 * 2 + 1 = 3, which is inpuSourceOptionsB.
            const std::size_t slot = static_cast<std::size_t>(window * 2 + kind);
            auto* columnWidget = new QWidget(row);
            auto* columnLayout = new QVBoxLayout(columnWidget);
            columnLayout->setContentsMargins(0, 0, 0, 0);
            columnLayout->setSpacing(5);
            columnLayout->addWidget(
                pageText(kind == 0 ? "Tavrin" : "Input Source", 14, TextWeight::light, label, columnWidget));
            auto* dropdown = new sdk::DropdownView(
                parts_.themeEnvironment, 200, 32, sdk::kitText(kNotAvailable),
                sdk::Binding<std::vector<sdk::DropdownOption>>(*lists[slot]),
                sdk::Binding<std::optional<sdk::DropdownOption>>(selections_[slot]),
                sdk::Binding<bool>(open_[slot]), false, nullptr, 5, false, columnWidget);
            // Both rows carry the same column headings, so the window number is what tells the
            // dropdowns apart in speech. It counts from 1, while the loop counts from 0.
            dropdown->setAccessibleName(
                QString("%1 of window %2")
                    .arg(sdk::toQString(sdk::kitText(kind == 0 ? "Tavrin" : "Input Source")))
                    .arg(window + 1));
            columnLayout->addWidget(dropdown);
            dropdowns_.push_back(dropdown);
            // Only the second column gets a gap before it; the first adds a spacing of 0.
            rowLayout->addSpacing(kind == 1 ? 25 : 0);
            rowLayout->addWidget(columnWidget);
        }
        rowsLayout->addWidget(row);
        if (!windowB) {
            auto* divider = new QWidget(rows);
            divider->setFixedHeight(1);
            // eventFilter recognises the divider by exactly this name; under another one it would
            // be looked up as an image.
            divider->setObjectName("divider");
            divider->installEventFilter(this);
            rowsLayout->addWidget(divider);
        }
    }
    layout->addWidget(rows);
    layout->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(35, 0, 35, 40);
    buttons->setSpacing(15);
    buttons->addStretch();
    cancel_ = new sdk::KitButton(parts_.themeEnvironment, sdk::toQString(sdk::kitText("Cancel")),
                                 std::make_unique<sdk::SecondaryButtonStyle>(136, 36, 16), sheet);
    confirm_ = new sdk::KitButton(parts_.themeEnvironment, sdk::toQString(sdk::kitText("Confirm")),
                                  std::make_unique<sdk::PrimaryButtonStyle>(136, 36, 16), sheet);
    connect(cancel_, &QAbstractButton::clicked, this, [this] { close_(); });
    connect(confirm_, &QAbstractButton::clicked, this, [this] {
        // Confirming comes before closing, and close_ stays the last step because its callee
        // decides what becomes of the sheet.
        parts_.model.confirmPIPPBPSettings();
        close_();
    });
    buttons->addWidget(cancel_);
    buttons->addWidget(confirm_);
    layout->addLayout(buttons);
}

PIPPBPSettingsView::~PIPPBPSettingsView() = default;

// Repeats the centring that the outer layout applies to the sheet widget. In a view of 1000 x 600
// the rectangle starts at (192, 112).
QRectF PIPPBPSettingsView::sheetRect() const {
    return QRectF((width() - kSheetWidth) / 2, (height() - kSheetHeight) / 2, kSheetWidth, kSheetHeight);
}

void PIPPBPSettingsView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The page under a sheet is dimmed, as under the kit's dialogs.
    painter.fillRect(rect(), QColor(0, 0, 0, 110));
    const SheetColours colours = sheetColours(parts_.theme);
    painter.fillPath(sdk::roundedRectPath(sheetRect(), 8), assetColour(colours.background, parts_.bundle));
}

// Paints the helper widgets from outside, which spares them classes of their own. The constructor
// installs this filter on QWidgets alone, and the static_cast relies on that.
bool PIPPBPSettingsView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint) {
        auto* widget = static_cast<QWidget*>(watched);
        QPainter painter(widget);
        painter.setRenderHint(QPainter::Antialiasing);
        if (widget->objectName() == QLatin1String("divider")) {
            painter.fillRect(QRectF(0, 0, widget->width(), 0.5),
                             assetColour(sheetColours(parts_.theme).divider, parts_.bundle));
        } else {
            paintImage(painter, widget->objectName().toStdString(), parts_.bundle, QRectF(widget->rect()));
        }
        // Returning true ends the paint event here, so the widget's own paintEvent does not run
        // after this drawing.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace lumora::multimonitor
