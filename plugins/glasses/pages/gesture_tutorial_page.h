#pragma once

#include <QAbstractButton>
#include <QColor>
#include <array>
#include <memory>
#include <string>

#include "lumora/contract/bundle.h"
#include "lumora/contract/observable.h"
#include "lumora/platform/dispatch.h"
#include "model/help_pages.h"
#include "model/tutorial_player.h"
#include "model/veyra_plugin.h"
#include "pages/settings_page_frame.h"

class QLabel;

namespace lumora::veyra {

class TabButton;
class VideoFrameView;

// The tutorial's accent: (red, green, blue) in the Velmor look, opaque cyan in every other.
QColor tutorialAccentColor(const sdk::ThemeEnvironment& theme, int red, int green, int blue);
// The selected button's play icon: "velmor/…" in the Velmor look, "kavo/…" in every other.
std::string tutorialPlayIconName(const sdk::ThemeEnvironment& theme);

// One picture button of the tutorial row, 192 x 108: thumbnail, shade, title, and when selected the
// play icon and a 3-point border in the accent. The pressed state is not shown.
class GestureTutorialButton : public QAbstractButton {
public:
    static constexpr int kWidth = 192;
    static constexpr int kHeight = 108;
    static constexpr int kBorder = 3;

    GestureTutorialButton(sdk::ThemeEnvironment& theme, const TutorialButton& button, sdk::BundlePtr bundle,
                          QWidget* parent = nullptr);

    bool selected() const { return selected_; }
    void setSelected(bool selected);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    sdk::ThemeEnvironment& theme_;
    sdk::BundlePtr bundle_;
    QImage thumbnail_;
    bool selected_ = false;
    sdk::Connection themeConnection_;
};

// The video area with its caption over the row of five tutorial buttons; plays clip "1" when shown
// and pauses, with its caption timer stopped, when it leaves the screen. Main thread only.
class GestureTutorialView : public QWidget {
public:
    // `player` null: Qt Multimedia, shown in the video area. Clips are "<name>.mp4" of `bundle`.
    GestureTutorialView(sdk::ThemeEnvironment& theme, sdk::BundlePtr bundle, sdk::BundlePtr ownBundle,
                        std::shared_ptr<platform::DispatchQueue> timerQueue,
                        std::unique_ptr<VideoPlayer> player = nullptr, QWidget* parent = nullptr);
    ~GestureTutorialView() override;

    void selectTutorial(const TutorialButton& button);
    CurrentTutorial currentTutorial() const { return current_; }
    GestureTutorialButton& button(std::size_t index) const { return *buttons_.at(index); }
    QWidget& buttonRow() const { return *row_; }
    QLabel& caption() const { return *caption_; }
    VideoFrameView& video() const { return *video_; }
    TutorialPlayerModel& model() { return *model_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::unique_ptr<VideoPlayer> player_;  // before the model, which uses it until it goes
    std::unique_ptr<TutorialPlayerModel> model_;
    CurrentTutorial current_ = CurrentTutorial::centerVirtualScreen;
    std::array<GestureTutorialButton*, 5> buttons_{};
    VideoFrameView* video_;
    QWidget* row_;
    QLabel* caption_;
    sdk::Connection captionConnection_;
};

// The "Gesture Tutorial" page (feature 3): the frame, its one tab and the tutorial view.
class GestureShortcutSettingView : public SettingsPageFrame {
public:
    explicit GestureShortcutSettingView(const PageContext& context,
                                        std::unique_ptr<VideoPlayer> player = nullptr,
                                        QWidget* parent = nullptr);

    TabButton& tabButton() const { return *tab_; }
    GestureTutorialView& tutorial() const { return *tutorial_; }

private:
    TabButton* tab_;
    GestureTutorialView* tutorial_;
};

}  // namespace lumora::veyra
