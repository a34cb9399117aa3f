/*
 * Shows gesture clips with a caption above a row of thumbnail buttons. The view joins a video
 * player, which draws into the frame view, with a model that finds clips by name and supplies the
 * caption. A button click hands its clip to the model and moves the selection mark, and the
 * caption follows through the model's signal. Show and hide events tell the model when the view
 * comes and goes. The page class at the end only wraps this view in the settings frame with a
 * single tab.
 */
#include "pages/gesture_tutorial_page.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QShowEvent>
#include <QVBoxLayout>

#include "lumora/uikit/kit_qt.h"
#include "lumora/uikit/theme_environment.h"
#include "pages/tab_button.h"
#include "pages/tutorial_video_player.h"
#include "pages/video_frame_view.h"

namespace lumora::veyra {
namespace {

// Five buttons of 192 with four gaps: 5 * 192 + 4 * 2 = 968. The row is placed by hand, so these
// numbers and the button count must change together.
constexpr int kTutorialRowWidth = 968;
constexpr int kGap = 2;

}  // namespace

// The caller's colour applies in one theme only; in any other the three arguments are ignored and
// cyan is returned.
QColor tutorialAccentColor(const sdk::ThemeEnvironment& theme, int red, int green, int blue) {
    if (theme.currentTheme() == sdk::ThemeKey::velmorTheme) {
        return QColor(red, green, blue);
    }
    return QColor(0, 255, 255);
}

std::string tutorialPlayIconName(const sdk::ThemeEnvironment& theme) {
    return theme.currentTheme() == sdk::ThemeKey::velmorTheme ? "velmor/gesture_tutorial_play_icon"
                                                              : "kavo/gesture_tutorial_play_icon";
}

// The thumbnail is loaded once here and does not vary with the theme, while the play icon is
// looked up at paint time because its name does. Hence a theme change needs only a repaint.
GestureTutorialButton::GestureTutorialButton(sdk::ThemeEnvironment& theme, const TutorialButton& button,
                                             sdk::BundlePtr bundle, QWidget* parent)
    : QAbstractButton(parent),
      theme_(theme),
      bundle_(std::move(bundle)),
      thumbnail_(bundleImage(bundle_, button.imageName)) {
    setText(QString::fromUtf8(button.title));
    setFixedSize(kWidth, kHeight);
    setCursor(Qt::PointingHandCursor);
    themeConnection_ = theme_.observe([this] { update(); });
}

void GestureTutorialButton::setSelected(bool selected) {
    if (selected != selected_) {
        selected_ = selected;
        update();
    }
}

// Painted from back to front: thumbnail, shade, title, then icon and border when selected. A
// missing image is skipped, so the title and border still mark the button.
void GestureTutorialButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (!thumbnail_.isNull()) {
        painter.drawImage(rect(), thumbnail_);
    }
    const QRectF shade(0, kHeight - 43, kWidth, 43);
    // The shade covers the lowest 43 rows and goes from clear to solid black, about half opaque 21
    // rows down, so the title stands out from a bright thumbnail.
    QLinearGradient gradient(shade.topLeft(), shade.bottomLeft());
    gradient.setColorAt(0, QColor::fromRgbF(0, 0, 0, 0));
    gradient.setColorAt(1, QColor::fromRgbF(0, 0, 0, 1));
    painter.fillRect(shade, gradient);
    painter.setFont(sdk::kitFont(16));
    painter.setPen(tutorialAccentColor(theme_, 205, 172, 131));
    // The box ends 12 above the lower edge, which places the bottom-aligned title within the
    // shade.
    painter.drawText(QRectF(0, 0, kWidth, kHeight - 12), Qt::AlignHCenter | Qt::AlignBottom, text());
    if (selected_) {
        const QImage icon = bundleImage(bundle_, tutorialPlayIconName(theme_));
        if (!icon.isNull()) {
            painter.drawImage(QPointF((kWidth - icon.width()) / 2.0, (kHeight - icon.height()) / 2.0), icon);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(tutorialAccentColor(theme_, 250, 222, 189));
        // Two nested rectangles under the path's default odd-even rule fill only the area between
        // them, giving a frame kBorder wide that lies wholly inside the button. A pen of that
        // width would be centred on the edge and lose its outer half.
        QPainterPath border;
        border.addRect(rect());
        border.addRect(rect().adjusted(kBorder, kBorder, -kBorder, -kBorder));
        painter.drawPath(border);
    }
}

GestureTutorialView::GestureTutorialView(sdk::ThemeEnvironment& theme, sdk::BundlePtr bundle,
                                         sdk::BundlePtr ownBundle,
                                         std::shared_ptr<platform::DispatchQueue> timerQueue,
                                         std::unique_ptr<VideoPlayer> player, QWidget* parent)
    : QWidget(parent), player_(std::move(player)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The video area: picture, caption and rule on black.
    auto* area = new QWidget(this);
    area->setFixedSize(kTutorialRowWidth, 458);
    // A plain widget paints its palette's Window colour only with auto-fill on; the white rule
    // further down relies on the same pair of settings.
    area->setAutoFillBackground(true);
    QPalette black = area->palette();
    black.setColor(QPalette::Window, Qt::black);
    area->setPalette(black);
    video_ = new VideoFrameView(area);
    video_->setGeometry(0, 0, kTutorialRowWidth, 396);
    // A player passed in is used as it is; otherwise one is opened on the frame view, which is why
    // video_ has to be created first.
    if (!player_) {
        player_ = openTutorialVideoPlayer(*video_);
    }
    const sdk::BundlePtr own = pluginOwnBundle(ownBundle);
    // Clips come from the given bundle if there is one and otherwise from the plug-in's own. The
    // choice is made once, and with neither bundle the lookup below yields no path.
    const sdk::BundlePtr clips = bundle ? bundle : own;
    // The model works on the player by reference, so player_ must be set before this and must
    // outlive the model.
    model_ = std::make_unique<TutorialPlayerModel>(
        *player_,
        [clips](const std::string& name) {
            return clips ? clips->pathForResource(name, "mp4") : std::nullopt;
        },
        std::move(timerQueue));

    caption_ = new QLabel(QString::fromStdString(model_->subtitle()), area);
    // The area adds up from the top: picture 396, caption 60, rule 2, which makes 458.
    caption_->setGeometry(0, 396, kTutorialRowWidth, 60);
    caption_->setAlignment(Qt::AlignCenter);
    // The longer captions are wider than the picture: they break onto a second line in the box.
    caption_->setWordWrap(true);
    caption_->setFont(sdk::kitFont(24));
    setTextColor(*caption_, Qt::white);
    auto* rule = new QWidget(area);
    rule->setGeometry(0, 456, kTutorialRowWidth, 2);
    rule->setAutoFillBackground(true);
    QPalette white = rule->palette();
    white.setColor(QPalette::Window, Qt::white);
    rule->setPalette(white);
    column->addWidget(area);

    // The row: five 192-point buttons, 2 apart, 968 in all. The view always passes no bundle: the
    // thumbnails and icons are the plug-in's own.
    row_ = new QWidget(this);
    row_->setFixedSize(kTutorialRowWidth, GestureTutorialButton::kHeight);
    int x = 0;
    for (std::size_t i = 0; i < tutorialButtons().size(); ++i) {
        const TutorialButton& entry = tutorialButtons()[i];
        auto* button = new GestureTutorialButton(theme, entry, own, row_);
        button->move(x, 0);
        x += GestureTutorialButton::kWidth + kGap;
        buttons_[i] = button;
        // The handler keeps a reference into the tutorialButtons() table rather than a copy, so
        // the table must outlive the view.
        QObject::connect(button, &QAbstractButton::clicked, this, [this, &entry] { selectTutorial(entry); });
    }
    column->addWidget(row_);
    // Marked directly instead of through selectTutorial, so that building the view does not call
    // playVideo.
    buttons_[0]->setSelected(true);
    captionConnection_ =
        model_->observe([this] { caption_->setText(QString::fromStdString(model_->subtitle())); });
}

// The model is dropped first, while the player it refers to and the child widgets still exist; the
// order no longer hangs on how the members are declared.
GestureTutorialView::~GestureTutorialView() { model_.reset(); }

void GestureTutorialView::selectTutorial(const TutorialButton& entry) {
    model_->playVideo(entry.clip);
    current_ = entry.tutorial;
    // Visits every button, but setSelected ignores an unchanged state: going from the first to the
    // third repaints those two, and clicking the current one repaints none, though its clip is
    // still passed to playVideo.
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        buttons_[i]->setSelected(tutorialButtons()[i].tutorial == current_);
    }
}

void GestureTutorialView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, as when a window is minimized or restored.
    // They are passed over here and in hideEvent alike, so the model sees appeared and disappeared
    // as a matching pair.
    if (!event->spontaneous()) {
        model_->appeared();
    }
}

void GestureTutorialView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) {
        model_->disappeared();
    }
}

GestureShortcutSettingView::GestureShortcutSettingView(const PageContext& context,
                                                       std::unique_ptr<VideoPlayer> player, QWidget* parent)
    : SettingsPageFrame(*context.themeProvider, nullptr, "Gesture Tutorial",
                        "Learn how to use gestures to control your device more efficiently.", parent) {
    // The strip's line lies under the tab, as the page's divider.
    auto* strip = new TabStrip(theme(), TabButton::kHeight + 1, this);
    tab_ = strip->addTab("Gesture Tutorial");
    tab_->setChecked(true);
    // A click can flip a checkable button off; checking it again keeps the only tab selected.
    QObject::connect(tab_, &QAbstractButton::clicked, this, [this] { tab_->setChecked(true); });
    column().addWidget(strip, 0, Qt::AlignLeft);
    column().addSpacing(36);
    tutorial_ = new GestureTutorialView(theme(), context.bundle, context.ownBundle, context.mainQueue,
                                        std::move(player), this);
    column().addWidget(tutorial_, 0, Qt::AlignLeft);
}

}  // namespace lumora::veyra
