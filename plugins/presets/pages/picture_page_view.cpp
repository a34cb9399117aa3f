/*
 * Builds the picture page of one monitor, and the frame that replaces that page when the monitor's
 * serial number changes. A page creates its controllers first, then its parts from top to bottom,
 * with the strip, rows and cards sharing one settings object by reference, and last subscribes to
 * the model, whose callbacks touch those parts. Reset clicks and Compare presses go to the page
 * controller; notices come back through the settings and decide the message line and which
 * controls are enabled. Teardown runs the other way: subscriptions, child widgets, then
 * controllers.
 */
#include "pages/picture_page_view.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "lumora/monitor/monitor_answers.h"
#include "lumora/uikit/button_styles.h"
#include "lumora/uikit/kit_button.h"
#include "lumora/uikit/kit_resources.h"
#include "lumora/uikit/popup_eula_view.h"
#include "lumora/uikit/theme_environment.h"
#include "model/monitor_work_queue.h"
#include "model/pellora_context.h"
#include "model/picture_page_controller.h"
#include "model/preset_change.h"
#include "model/sub_mode_rows.h"
#include "pages/custom_text.h"
#include "pages/picture_cards.h"
#include "pages/preset_select_mode_view.h"
#include "pages/slider_views.h"
#include "pages/sub_mode_row_view.h"
#include "pages/switch_rows.h"

namespace lumora::presets {

namespace {

// The English wording is itself the key, as in localized("Reset") or localized(kNotTakenMessage),
// so rewording such a constant also changes the key that is looked up.
QString localized(const std::string& key) { return QString::fromStdString(sdk::kitText(key)); }

// A button takes its style over through the unique_ptr, so Reset and Compare each need one made
// for them and cannot share an instance.
std::unique_ptr<sdk::ButtonStyle> secondaryStyle() {
    return std::make_unique<sdk::SecondaryButtonStyleType2>(96, 24, 12, std::nullopt);
}

// Takes the getter as a member pointer, so one helper serves both displayName and serialNumber. A
// getter that returns AB12 gives Optional("AB12"), quotes included; a null device gives nil
// without calling the getter.
std::string optionalText(const sdk::LumoraDevicePtr& device,
                         const std::string& (sdk::LumoraDevice::*field)() const) {
    return device ? "Optional(\"" + ((*device).*field)() + "\")" : "nil";
}

}  // namespace

const char* const TavrinPage::kPopupMessage =
    "The DDC/CI function is not working correctly. Please try the following troubleshooting steps:\n\n(1) "
    "DDC/CI function in OSD Settings: Verify that the DDC/CI function is enabled in your monitor's OSD "
    "settings. \n\n(2) "
    "Video adapter interface: Some video adapters would interfere DDC/CI communication. Ensure that your "
    "adapter supports DDC/CI function.";

TavrinPage::TavrinPage(sdk::ThemeEnvironment& theme, std::shared_ptr<PelloraContext> context,
                       MonitorWorkQueue& work, sdk::LumoraDevicePtr device, sdk::BundlePtr bundle,
                       sdk::LoggerPtr logger, sdk::MainAppServicePtr host, platform::Clock& clock,
                       QWidget* parent)
    : QWidget(parent), context_(context) {
    device_ = device;
    // Built before everything else: the settings and the product line that the preset controller
    // and the parts below work with are read from it, and the settings are passed on by reference.
    controller_ = std::make_unique<PicturePageController>(context, work, device, host, logger, bundle, clock);
    auto& settings = controller_->settings();
    const sdk::ProductLine line = controller_->deviceSeries();
    change_ =
        std::make_unique<PresetChangeController>(context, work, settings, device, line, host, logger, clock);
    // A local that ends with this constructor. A part that needs the services later has to hold
    // its own copy, as PictureCardView does in services_, and not a reference to this one.
    const CardServices services{theme, settings, device, line, work, host, logger, work.mainQueue(), clock};

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(8);
    page->addLayout(buildHeader(services));
    page->addSpacing(16);
    strip_ = new PresetSelectModeView(theme, settings, *change_, line, bundle, this);
    page->addWidget(strip_, 0, Qt::AlignHCenter);
    page->addSpacing(10);
    page->addWidget(buildNoAnswer(theme));
    page->addSpacing(10);
    page->addLayout(buildModeRow(services));
    page->addSpacing(16);
    page->addLayout(buildCards(services));
    page->addStretch(1);

    // Must come after all the builders: it sets the visibility of the sub-mode rows and the
    // message line and the enabled state of Reset and Compare, all of them null until built.
    followModel(settings);
    // The flag belongs to the controller, and the lambda holds it and the theme by reference, so
    // both have to outlive the overlay.
    auto& shown = controller_->showPopup;
    sdk::popupOverlay(*this, shown, [&theme, &shown] {
        return new sdk::PopupEULAView(theme, shown, kPopupTitle, kPopupMessage, "Close", {});
    });
}

// Widgets get the page as parent when they are created, before the layout is added to the page.
// The destructor counts on that parent when it deletes the page's direct children.
QLayout* TavrinPage::buildHeader(const CardServices& services) {
    // The title, then "Select Mode" with the colour-sync row.
    auto* header = new QVBoxLayout;
    header->setSpacing(0);
    header->setContentsMargins(36, 24, 0, 0);
    auto* title =
        new CustomText(services.theme, QString::fromUtf8(PicturePageController::pageTitle(services.line)),
                       Qt::AlignLeft, this);
    title->setLook(24, sdk::ColorAsset::presetModeTitleForegroundColor);
    titleLabel_ = title;
    header->addWidget(title);
    header->addSpacing(27);
    auto* modeLine = new QHBoxLayout;
    auto* select = new CustomText(services.theme, localized("Select Mode"), Qt::AlignLeft, this);
    select->setLook(16, sdk::ColorAsset::presetModeSubTitleForegroundColor);
    modeLine->addWidget(select);
    // The stretch pushes the colour-sync row to the right, and the 36 added after it mirrors the
    // header's left margin.
    modeLine->addStretch(1);
    colorSync_ = new ColorSyncSwitchView(services.theme, context_->deviceManager(), services.device,
                                         "ColorSync", true, this);
    // The row is taller than "Select Mode": hidden, it keeps its room, so the strip stays where it is
    // when a second monitor of the model shows it.
    QSizePolicy rowKeepsRoom = colorSync_->sizePolicy();
    rowKeepsRoom.setRetainSizeWhenHidden(true);
    colorSync_->setSizePolicy(rowKeepsRoom);
    modeLine->addWidget(colorSync_);
    modeLine->addSpacing(36);
    header->addLayout(modeLine);
    return header;
}

QWidget* TavrinPage::buildNoAnswer(sdk::ThemeEnvironment& theme) {
    // In the gap above the mode row; it keeps its room while hidden, so nothing moves when it shows.
    auto* noAnswer = new CustomText(theme, localized(kNoAnswerMessage), Qt::AlignLeft, this);
    noAnswer->setLook(14, sdk::ColorAsset::presetModeSubTitleForegroundColor);
    noAnswer->setContentsMargins(36, 0, 0, 0);
    // With a fixed height, a longer or shorter message set by showNotice cannot push the cards up
    // or down.
    noAnswer->setFixedHeight(21);
    QSizePolicy keepsRoom = noAnswer->sizePolicy();
    keepsRoom.setRetainSizeWhenHidden(true);
    noAnswer->setSizePolicy(keepsRoom);
    noAnswer_ = noAnswer;
    return noAnswer;
}

QLayout* TavrinPage::buildModeRow(const CardServices& services) {
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    // Each row owns a controller of its own, handed over in the unique_ptr, while both controllers
    // work on the same settings and the same queue.
    const auto subModeRow = [&](SubModeRowController::Row which) {
        return new SubModeRowView(services.theme,
                                  std::make_unique<SubModeRowController>(
                                      which, services.work, services.settings, services.device, services.line,
                                      services.logger, services.clock, services.host),
                                  this);
    };
    p3Row_ = subModeRow(SubModeRowController::Row::p3);
    hdrRow_ = subModeRow(SubModeRowController::Row::hdr);
    row->addWidget(p3Row_, 0, Qt::AlignTop);
    row->addWidget(hdrRow_, 0, Qt::AlignTop);
    auto* label = new CustomText(
        services.theme, localized(PicturePageController::modeRowLabel(services.line)), Qt::AlignLeft, this);
    label->setLook(16, sdk::ColorAsset::presetModeSubTitleForegroundColor);
    label->setContentsMargins(36, 0, 0, 0);
    // The left margin of 36 lies inside the label, so the minimum width grows by as much: a
    // minimum of 80 becomes 116 and still leaves 80 for the text.
    label->setMinimumWidth(label->minimumWidth() + 36);
    // The untranslated key is tested, not the translation: when its first character is the
    // terminator the label is hidden, and modeRowLabel() then returns an empty string.
    label->setVisible(*PicturePageController::modeRowLabel(services.line) != '\0');
    rowLabel_ = label;
    row->addWidget(label, 0, Qt::AlignTop);
    row->addStretch(1);
    reset_ = new sdk::KitButton(services.theme, localized("Reset"), secondaryStyle(), this);
    compare_ = new sdk::KitButton(services.theme, localized("Compare"), secondaryStyle(), this);
    row->addWidget(reset_, 0, Qt::AlignTop);
    row->addWidget(compare_, 0, Qt::AlignTop);
    row->addSpacing(36);
    // Reset needs only the finished click. Compare needs press and release as two separate events,
    // which clicked does not give, so the page filters that button's events instead.
    QObject::connect(reset_, &QAbstractButton::clicked, this, [this] { controller_->reset(); });
    compare_->installEventFilter(this);
    return row;
}

QLayout* TavrinPage::buildCards(const CardServices& services) {
    auto* cards = new QHBoxLayout;
    cards->setSpacing(12);
    // The two cards differ in item spacing, 33 against 27. Side by side they take 478 + 12 + 478 =
    // 968, and the equal stretches around them keep the pair centred.
    imageCard_ = new PictureCardView(services, PictureCardView::Card::image, 33, this);
    colorCard_ = new PictureCardView(services, PictureCardView::Card::color, 27, this);
    cards->addStretch(1);
    cards->addWidget(imageCard_, 0, Qt::AlignTop);
    cards->addWidget(colorCard_, 0, Qt::AlignTop);
    cards->addStretch(1);
    return cards;
}

void TavrinPage::followModel(TavoUIModeControlSettings& settings) {
    // The present values are applied directly, so the rows start out right without waiting for a
    // change; the observers below take care of later ones.
    p3Row_->setVisible(settings.velmorP3_isVisible.get());
    hdrRow_->setVisible(settings.velmorHDR_isVisible.get());
    connections_.push_back(
        settings.velmorP3_isVisible.observe([this](const bool& v) { p3Row_->setVisible(v); }));
    connections_.push_back(
        settings.velmorHDR_isVisible.observe([this](const bool& v) { hdrRow_->setVisible(v); }));
    connections_.push_back(context_->isSupportedMonitor.observe([this](const bool&) { refreshSupport(); }));
    connections_.push_back(context_->capabilitiesWhole.observe([this](const bool&) { refreshSupport(); }));
    // The last exchange that ended says whether the monitor answers: a change, a load, a Reset or a
    // sub-mode press, one notice for all of them.
    connections_.push_back(
        settings.notice.observe([this](const MonitorNotice& notice) { showNotice(notice); }));
    noAnswer_->setVisible(false);
    // The presets a monitor offers are known once its load is applied.
    connections_.push_back(controller_->isLoaded.observe([this](const bool&) { strip_->rebuild(); }));
    // Gives Reset, Compare and the sliders their first enabled state, from the support flags as
    // they stand now.
    refreshSupport();
}

TavrinPage::~TavrinPage() {
    // Subscriptions end before any widget is deleted, so a model change cannot call into a deleted
    // row. Left to the QWidget destructor, the children would outlive controller_ and change_,
    // because members are destroyed before the base class.
    connections_.clear();
    // The rows refer to the controllers and their model: they go first.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Deleting a direct child deletes its own descendants too, so a recursive list would end
        // up holding pointers to widgets already gone.
        delete child;
    }
}

// The member is kept as a plain QWidget; the cast holds because buildHeader stores nothing but a
// CustomText in it.
QString TavrinPage::title() const { return static_cast<CustomText*>(titleLabel_)->text(); }
QString TavrinPage::modeRowLabel() const {
    // isHidden() tells whether the label itself was hidden, so the answer is right even before the
    // page is on screen, when isVisible() would be false for every label.
    return rowLabel_->isHidden() ? QString() : static_cast<CustomText*>(rowLabel_)->text();
}

void TavrinPage::showNotice(MonitorNotice notice) {
    auto* text = static_cast<CustomText*>(noAnswer_);
    switch (notice) {
        case MonitorNotice::none:
            // The old text can stay, since the line is hidden below.
            break;
        case MonitorNotice::didNotAnswer:
            text->setText(localized(kNoAnswerMessage));
            break;
        case MonitorNotice::stoppedAnswering:
            text->setText(localized(kStoppedAnsweringMessage));
            break;
        case MonitorNotice::didNotTakeChange:
            text->setText(localized(kNotTakenMessage));
            break;
        case MonitorNotice::capabilitiesCut:
            text->setText(localized(kCapabilitiesCutMessage));
            break;
    }
    noAnswer_->setVisible(notice != MonitorNotice::none);
    // Stored before refreshSupport() runs, because that method weighs the notice against the
    // transport's state.
    notice_ = notice;
    refreshSupport();
}

void TavrinPage::refreshSupport() {
    const bool supported = context_->isSupportedMonitor.get() && context_->capabilitiesWhole.get();
    // A monitor that left the page's last exchange unanswered and that the transport now holds silent
    // takes nothing the page could send until it answers again: Reset, Compare and the sliders wait,
    // with the page's message saying why. One code left unanswered alone leaves them as they are.
    const auto handle = device_ ? device_->handle() : nullptr;
    // Without a device, handle or channel, silent stays false and the monitor counts as answering,
    // so the sliders remain enabled.
    const auto channel = handle ? handle->channel() : nullptr;
    const bool silent = channel && sdk::MonitorAnswers::known(channel.get()) == sdk::MonitorAnswers::Known::silent;
    // Both signs are needed to block the controls. Silent with stoppedAnswering gives false;
    // silent with didNotTakeChange gives true, and so does didNotAnswer on a channel that is not
    // held silent.
    const bool answering =
        !silent || (notice_ != MonitorNotice::didNotAnswer && notice_ != MonitorNotice::stoppedAnswering);
    reset_->setEnabled(supported && answering);
    compare_->setEnabled(supported && answering);
    // By their class itself: a row class without its own meta-object would match every widget.
    for (auto* child : findChildren<QWidget*>()) {
        // The search goes through all levels, so it reaches sliders nested inside the cards. They
        // depend on answering alone, while Reset and Compare also need a supported monitor with
        // whole capabilities.
        if (auto* slider = dynamic_cast<CardSliderItemView*>(child)) slider->setEnabled(answering);
    }
}

void TavrinPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!appeared_) {
        // Set before the call, so that hiding and showing the page again, or a show event during
        // appear(), does not run it twice.
        appeared_ = true;
        controller_->appear();
    }
}

bool TavrinPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == compare_ && compare_->isEnabled()) {
        // Space held on the button compares as the held pointer does; its repeats are one press.
        const auto isSpace = [event] {
            // The cast is valid only for key events. The conditions below test the event type
            // first, and && skips this lambda for anything else.
            const auto* key = static_cast<QKeyEvent*>(event);
            return key->key() == Qt::Key_Space && !key->isAutoRepeat();
        };
        if ((event->type() == QEvent::MouseButtonPress &&
             static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) ||
            (event->type() == QEvent::KeyPress && isSpace())) {
            controller_->comparePressed();
        } else if ((event->type() == QEvent::MouseButtonRelease &&
                    static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) ||
                   (event->type() == QEvent::KeyRelease && isSpace())) {
            controller_->compareReleased();
        }
    }
    // The event is passed on after the controller is told, so the button still draws and handles
    // its own press.
    return QWidget::eventFilter(watched, event);
}

ContentView::ContentView(sdk::ThemeEnvironment& theme, std::shared_ptr<PelloraContext> context,
                         MonitorWorkQueue& work, sdk::LumoraDevicePtr device, std::int64_t identifier,
                         sdk::BundlePtr bundle, sdk::LoggerPtr logger, sdk::MainAppServicePtr host,
                         platform::Clock& clock, QWidget* parent)
    : QWidget(parent),
      theme_(theme),
      context_(std::move(context)),
      work_(work),
      device_(std::move(device)),
      identifier_(identifier),
      bundle_(std::move(bundle)),
      logger_(std::move(logger)),
      host_(std::move(host)),
      clock_(clock) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    themeConnection_ = theme_.observe([this] {
        if (logger_) {
            logger_->logDebug("[Pellora]ContentView onReceive, theme: " + theme_.currentTheme().key());
        }
    });
    buildPage();
}

ContentView::~ContentView() {
    // Disconnected first, as the callback uses logger_ and theme_. The page is then deleted while
    // the members it was built from still exist.
    themeConnection_.disconnect();
    delete page_;
}

void ContentView::buildPage() {
    // The old page goes completely before the new one is built, so two pages never work on the
    // same context and queue at once. On the first call page_ is null and the delete does nothing.
    delete page_;
    page_ = new TavrinPage(theme_, context_, work_, device_, bundle_, logger_, host_, clock_, this);
    layout()->addWidget(page_);
    // A child added to a parent already on screen does not appear with it, so a rebuilt page is
    // shown here. During construction the frame is not visible yet, and the page appears along
    // with it.
    if (isVisible()) {
        page_->show();
    }
}

void ContentView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (logger_) {
        logger_->logDebug("[Pellora]ContentView onAppear, selectedTheme: Optional(" +
                          theme_.currentTheme().key() + ")");
        logger_->logInformation("[Pellora] ContentView onAppear, displayName: " +
                                optionalText(device_, &sdk::LumoraDevice::displayName));
    }
}

void ContentView::setDevice(sdk::LumoraDevicePtr device) {
    // An absent device maps to nullopt, so gaining or losing a monitor counts as a change, while
    // going from null to null does not.
    const auto serial = [](const sdk::LumoraDevicePtr& d) {
        return d ? std::optional<std::string>(d->serialNumber()) : std::nullopt;
    };
    // Compared before device_ is overwritten below; afterwards the old serial number would be
    // lost.
    const bool changed = serial(device) != serial(device_);
    device_ = std::move(device);
    if (!changed) {
        return;
    }
    if (logger_) {
        logger_->logInformation("[Pellora] Device changed, re-initializing.");
        logger_->logInformation("[Pellora] ContentView onChange, SN: " +
                                optionalText(device_, &sdk::LumoraDevice::serialNumber));
    }
    buildPage();
}

}  // namespace lumora::presets
