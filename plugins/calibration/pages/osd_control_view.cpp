/*
 * Builds the page once in the constructor and from then on keeps it in step with the controller.
 * Changes in the controller arrive through observers that end in refresh(), which reads the page
 * model and updates the widgets. In the other direction, the dropdowns write openings, hovering
 * and choices into the page model and ask the picture to repaint, as it takes its layers from that
 * model. The rows of both dropdowns live in options_, which the dropdowns reach through closures.
 */
#include "osd_control_view.h"

#include <QLabel>
#include <QPainter>
#include <QShowEvent>
#include <QVBoxLayout>

#include "lumora/uikit/kit_qt.h"
#include "page_support.h"

namespace lumora::calibration {
namespace {

// Shared by the caption, the setting groups, their dropdowns and the problem line; refresh() also
// measures the problem line's height at this width.
constexpr int kColumnWidth = 360;
constexpr int kDividerHeight = 420;

// The rounded panel behind the picture and the settings, with its border inside the edge.
class Panel : public QWidget {
public:
    Panel(QColor fill, QColor border, double radius, QWidget* parent)
        : QWidget(parent), fill_(fill), border_(border), radius_(radius) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        const QRectF box(rect());
        painter.fillPath(sdk::roundedRectPath(box, radius_), fill_);
        QPen pen(border_, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        // A pen 1 wide is centred on its path, so the path is moved in by half: on a box 200 wide
        // it runs from 0.5 to 199.5 and the line covers exactly 0 to 1 and 199 to 200. The radius
        // shrinks by the same half to stay concentric with the fill, but not below 0.
        sdk::strokePath(
            painter, sdk::roundedRectPath(box.adjusted(0.5, 0.5, -0.5, -0.5), std::max(0.0, radius_ - 0.5)),
            pen);
    }

private:
    QColor fill_;
    QColor border_;
    double radius_;
};

}  // namespace

// Keeps a reference to the page's model and copies nothing from it, so whoever changes the model
// has to call update() on the picture.
AccessoryPicture::AccessoryPicture(const OSDControlPageModel& model, sdk::BundlePtr bundle, QWidget* parent)
    : QWidget(parent), model_(model), bundle_(std::move(bundle)) {
    // The margin is added on both sides: 262 + 2 * 16 = 294.
    const int side = static_cast<int>(OSDControlPageModel::kPictureSize) + 2 * kMargin;
    setFixedSize(side, side);
}

void AccessoryPicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Layer positions count from the picture's corner, so a layer at -16 still falls inside the
    // widget.
    painter.translate(kMargin, kMargin);
    // Later layers are painted over earlier ones.
    for (const PictureLayer& layer : model_.pictureLayers()) {
        const QImage image = bundleImage(layer.image, bundle_);
        if (image.isNull()) {
            continue;
        }
        // Keeps the proportions and centres the image in its frame: 100 x 50 in a 40 x 40 frame
        // becomes 40 x 20, placed 10 below the frame's top.
        const QSizeF fitted = QSizeF(image.size()).scaled(layer.width, layer.height, Qt::KeepAspectRatio);
        painter.drawImage(
            QRectF(layer.leading + (layer.width - fitted.width()) / 2,
                   layer.top + (layer.height - fitted.height()) / 2, fitted.width(), fitted.height()),
            image);
    }
}

OSDControlView::OSDControlView(sdk::ThemeEnvironment& theme, std::shared_ptr<OSDControlController> controller,
                               ThemeManager look, sdk::BundlePtr bundle, QWidget* parent)
    : QWidget(parent), theme_(theme), bundle_(std::move(bundle)), model_(std::move(controller), look) {
    setFixedSize(kWidth, kHeight);
    const auto colors = model_.colors();
    // The controller parameter has been moved into model_, so from here on it is reached through
    // the model.
    OSDControlController& c = model_.controller();
    // Has to be filled before the setting groups are built: their dropdowns sync in their
    // constructor and get their rows from here.
    options_ = {c.shortcutDropdwonOptions1.get(), c.shortcutDropdwonOptions2.get()};

    content_ = new QWidget(this);
    // No layout manages content_; setting its geometry once is enough because the page has a fixed
    // size.
    content_->setGeometry(rect());
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(kPageHorizontalInset, kPageVerticalInset, kPageHorizontalInset,
                               kPageVerticalInset);

    auto* header = new QVBoxLayout;
    header->setSpacing(5);
    header->addWidget(pageLabel(pageText("Chromaset Control"), kPageTitleFont,
                                pageColor(colors.headerTitle, bundle_), content_));
    auto* description =
        pageLabel(pageText("The CD05 supports OSD functionality, allowing seamless control of "
                           "the OSD through customizable shortcuts and a dial."),
                  kDescriptionFont, pageColor(colors.description, bundle_), content_);
    description->setWordWrap(true);
    header->addWidget(description);
    column->addLayout(header);
    // The empty row of the layout: nothing but its 50 points above.
    column->addSpacing(50);

    column->addSpacing(10);
    panel_ = new Panel(pageColor(colors.panelFill, bundle_), pageColor(colors.panelBorder, bundle_),
                       model_.panelCornerRadius(), content_);
    auto* row = new QHBoxLayout(panel_);
    row->setContentsMargins(0, 0, 0, 0);

    auto* pictureColumn = new QVBoxLayout;
    // The picture widget carries its own margin of 16, which is taken off here and from the
    // spacing below: 84 - 16 = 68 puts the picture itself 84 from the top, and 50 - 16 = 34 leaves
    // 50 between picture and caption.
    pictureColumn->setContentsMargins(0, 84 - AccessoryPicture::kMargin, 0, 0);
    pictureColumn->setSpacing(50 - AccessoryPicture::kMargin);
    picture_ = new AccessoryPicture(model_, bundle_, panel_);
    pictureColumn->addWidget(picture_, 0, Qt::AlignHCenter);
    auto* caption = new QLabel(pageText("Setup the dial functionality") + "\n" +
                                   pageText("This Dial supports OSD functionality, Kavo Dial, and") + "\n" +
                                   pageText("Microsoft Surface Dial. Only selecting OSD control") + "\n" +
                                   pageText("can enable the funtionalities of top keys."),
                               panel_);
    caption->setFont(pageFont(kDescriptionFont));
    // HexArgb keeps the colour's alpha, which the default form of name() would drop.
    caption->setStyleSheet(
        QString("color: %1;").arg(pageColor(colors.description, bundle_).name(QColor::HexArgb)));
    caption->setMinimumWidth(kColumnWidth);
    pictureColumn->addWidget(caption, 0, Qt::AlignHCenter);
    pictureColumn->addStretch(1);
    // Both columns get stretch 1, so they share the width left beside the divider.
    row->addLayout(pictureColumn, 1);

    auto* divider = new QWidget(panel_);
    divider->setFixedSize(1, kDividerHeight);
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    // With autoFillBackground on, the Window colour is what fills the line.
    dividerPalette.setColor(QPalette::Window, pageColor(colors.divider, bundle_));
    divider->setPalette(dividerPalette);
    row->addWidget(divider, 0, Qt::AlignVCenter);

    auto* settingsColumn = new QVBoxLayout;
    settingsColumn->setContentsMargins(0, 120, 0, 0);
    settingsColumn->setSpacing(35);
    QWidget* first = settingGroup(1, panel_);
    QWidget* second = settingGroup(2, panel_);
    settingsColumn->addWidget(first, 0, Qt::AlignHCenter);
    settingsColumn->addWidget(second, 0, Qt::AlignHCenter);
    problem_ = pageLabel(QString(), kDescriptionFont, pageColor(colors.description, bundle_), panel_);
    problem_->setFixedWidth(kColumnWidth);
    problem_->setWordWrap(true);
    settingsColumn->addWidget(problem_, 0, Qt::AlignHCenter);
    settingsColumn->addStretch(1);
    row->addLayout(settingsColumn, 1);
    column->addWidget(panel_, 1);
    column->addSpacing(10);

    // Takes a value of whatever type the observable has and ignores it, since refresh() reads the
    // model anew.
    const auto redraw = [this](const auto&) { refresh(); };
    connections_.push_back(c.isDeviceConnected.observe(redraw));
    connections_.push_back(c.isInitCompleted.observe(redraw));
    connections_.push_back(c.shortcutOptions.observe(redraw));
    connections_.push_back(c.selectedItem1.observe(redraw));
    connections_.push_back(c.selectedItem2.observe(redraw));
    connections_.push_back(c.isSavingShortcuts.observe(redraw));
    connections_.push_back(c.shortcutProblem.observe(redraw));
    // The new rows must be stored before refresh(), which makes the dropdown read them. They
    // replace the page's copy as a whole, including its selection marks.
    connections_.push_back(c.shortcutDropdwonOptions1.observe([this](const auto& rows) {
        options_[0] = rows;
        refresh();
    }));
    connections_.push_back(c.shortcutDropdwonOptions2.observe([this](const auto& rows) {
        options_[1] = rows;
        refresh();
    }));
    // Brings the finished widgets to the current state; it needs both dropdowns and the problem
    // line to exist.
    refresh();
}

// The observers hold this and lead to refresh(), so they are dropped before any member is
// destroyed.
OSDControlView::~OSDControlView() { connections_.clear(); }

// Builds the label and dropdown of one setting and stores the dropdown in dropdowns_. Settings
// count from 1, slots from 0: setting 2 uses slot 1, any other value slot 0.
QWidget* OSDControlView::settingGroup(int setting, QWidget* parent) {
    const std::size_t slot = setting == 2 ? 1 : 0;
    auto* group = new QWidget(parent);
    group->setFixedWidth(kColumnWidth);
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    layout->addWidget(pageLabel(pageText(setting == 2 ? "OSD Shortcut Setting 2" : "OSD Shortcut Setting 1"),
                                kSettingLabelFont, pageColor(model_.colors().settingTitle, bundle_), group));
    // The dropdown model reaches the page's state through these closures: rows are read as a copy
    // from options_ and written back whole, while the open and hover flags live in the page model.
    // The setters for the flags repaint the picture, which therefore has to be created before the
    // groups.
    DropdownOwner<OSDDropdownOption> owner;
    owner.options = [this, slot] { return options_[slot]; };
    owner.setOptions = [this, slot](std::vector<OSDDropdownOption> rows) {
        options_[slot] = std::move(rows);
    };
    owner.isDropdownVisible = [this, slot] { return model_.isSettingDropdownVisible[slot]; };
    owner.setDropdownVisible = [this, slot](bool open) {
        model_.isSettingDropdownVisible[slot] = open;
        picture_->update();
    };
    owner.setHovering = [this, slot](bool hovering) {
        model_.isSettingHovering[slot] = hovering;
        picture_->update();
    };
    DropdownSetup setup;
    // Also the number of visible rows that the dropdown reports to its key handling.
    setup.rowNumber = 5;
    setup.width = kColumnWidth;
    setup.height = 48;
    setup.placeholder = "Not avaliable";
    // The two callbacks pass the row's index on together with the setting's number, 1 or 2, not
    // the slot.
    GeneralDropdownModel<OSDDropdownOption> dropdownModel(
        std::move(owner), setup,
        [this, setting](std::int64_t index, const OSDDropdownOption&) {
            model_.optionChosen(setting, static_cast<int>(index));
            picture_->update();
        },
        [this, setting](bool hovering, std::int64_t index, const OSDDropdownOption&) {
            model_.optionHovering(setting, hovering, static_cast<int>(index));
            picture_->update();
        });
    auto* view = new GeneralDropdownView(
        theme_, std::make_unique<GeneralDropdownSourceFor<OSDDropdownOption>>(std::move(dropdownModel)),
        nullptr, group);
    view->setAccessibleName(pageText(setting == 2 ? "OSD Shortcut Setting 2" : "OSD Shortcut Setting 1"));
    dropdowns_[slot] = view;
    layout->addWidget(view);
    // The open list of setting 1 lies over setting 2: it is raised on the window, above both groups.
    return group;
}

void OSDControlView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored; appear() is kept for shows made by the program.
    if (!event->spontaneous()) {
        model_.appear();
        refresh();
    }
}

void OSDControlView::refresh() {
    setPageEnabled(*content_, model_.pageEnabled());
    // sync() follows setEnabled() and re-reads rows, head and open flag, so this also closes a
    // list whose flag has been cleared.
    for (GeneralDropdownView* view : dropdowns_) {
        // Until the monitor was read a choice could not be saved, so none can be made.
        view->setEnabled(model_.dropdownsEnabled());
        view->sync();
    }
    const auto line = model_.statusLine();
    problem_->setText(line ? pageText(*line) : QString());
    // A wrapped label placed with an alignment gets only its one-line hint from the layout: give it the
    // height its lines need at the column's width.
    problem_->setFixedHeight(line ? problem_->heightForWidth(kColumnWidth) : 0);
    // Without a status line the label is emptied, given height 0 and hidden.
    problem_->setVisible(line.has_value());
    // The picture has no observers of its own, so a change in the controller reaches it through
    // this repaint.
    picture_->update();
}

}  // namespace lumora::calibration
