#include "model/tutorial_player.h"

#include <cmath>
#include <iostream>

namespace lumora::veyra {
namespace {

constexpr auto kCaptionInterval = std::chrono::milliseconds(500);

}  // namespace

const std::map<std::string, std::vector<SubtitleEntry>>& tutorialSubtitles() {
    static const std::map<std::string, std::vector<SubtitleEntry>> table{
        {"1",
         {{0, "Center Virtual Screens Instructions"},
          {5, "1. One-finger double tap on the touchpad."},
          {8,
           "2. The virtual screen will automatically center itself. Double tap again to return to floating "
           "mode."}}},
        {"2",
         {{0, "Floating Mode Instructions"},
          {3, "1. Double-tap with one finger to activate floating mode."},
          {7,
           "2. This brings the screen in your line of sight to the forefront in floating mode. Double-tap "
           "again to return to positioning mode."}}},
        {"3",
         {{0, "Shortcut Menu Instructions"},
          {2, "1. One-finger long press and slide forward or backward on the touchpad."},
          {4, "2. Once the feature that you want to adjust is selected, release your finger to activate it."},
          {7, "3. Swipe forward or backward with one finger on the touchpad."},
          {11, "4. Adjust the level of each feature by swiping."}}},
        {"4",
         {{0, "Instant Transparent Instructions"},
          {2, "1. Tap with two fingers on the touchpad."},
          {6,
           "2. The screen will instantly dim to the lowest brightness setting, allowing you to clearly see "
           "your surroundings."}}},
        {"5",
         {{0, "3D Mode Instructions"},
          {2, "1. When in full screen mode, press and hold the touchpad with two fingers for 1.5 seconds."},
          {6, "2. The screen will switch to 3D mode, press again to switch back."}}},
    };
    return table;
}

std::optional<std::string> captionAt(const std::vector<SubtitleEntry>& entries, double seconds) {
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        if (entry->time <= seconds) {  // false for a time that is not a number
            return entry->text;
        }
    }
    return std::nullopt;
}

TutorialPlayerModel::TutorialPlayerModel(VideoPlayer& player, ClipLookup lookup,
                                         std::shared_ptr<platform::DispatchQueue> timerQueue)
    : player_(player), lookup_(std::move(lookup)), timerQueue_(platform::queueOrMain(std::move(timerQueue))) {
    player_.setErrorHandler([this](const std::string& reason) { clipFailed(reason); });
    player_.setPlayingHandler([this] { clipPlaying(); });
    if (const auto clip = find(currentVideo_)) {
        player_.load(*clip);
    }
}

TutorialPlayerModel::~TutorialPlayerModel() {
    player_.setEndHandler({});
    player_.setErrorHandler({});
    player_.setPlayingHandler({});
}

void TutorialPlayerModel::clipPlaying() {
    played_ = true;
    failuresSincePlayed_ = 0;
    if (cannotPlay_) {
        // It plays after all: its captions again from the next tick.
        cannotPlay_ = false;
    }
}

void TutorialPlayerModel::clipFailed(const std::string& reason) {
    if (cannotPlay_ || pendingReload_) {
        return;  // the same failure told again (a back-end's elements each report it)
    }
    ++failuresSincePlayed_;
    // A media back-end may fail a clip's first start and play it the next time, and fail a clip that
    // played now and then: loaded again, after the back-end has finished with the failed one.
    const int allowed = played_ ? kReloadsAfterPlaying : 1;
    if (failuresSincePlayed_ <= allowed) {
        reload();
        return;
    }
    if (played_) {
        // It played on this system: no claim that it cannot; it stays where it stopped, said once.
        if (failuresSincePlayed_ > allowed + 1) return;
        std::cout << "Warning: Video resource '" << currentVideo_ << ".mp4' stopped after " << failuresSincePlayed_
                  << " failures in a row: " << reason << std::endl;
        return;
    }
    std::cout << "Warning: Video resource '" << currentVideo_ << ".mp4' cannot play: " << reason << std::endl;
    cannotPlay_ = true;
    subtitle_ = kCannotPlaySubtitle;
    changed_.emit();
}

void TutorialPlayerModel::reload() {
    // Let go of when another clip is chosen meanwhile (it is loaded afresh) or the model ends.
    pendingReload_ = std::make_shared<int>(0);
    timerQueue_->post([this, pending = std::weak_ptr<int>(pendingReload_), video = currentVideo_] {
        const auto held = pending.lock();
        if (!held || held != pendingReload_) {
            return;
        }
        pendingReload_.reset();
        if (const auto clip = find(video)) {
            player_.load(*clip);
            if (timerRunning()) {
                player_.play();
            }
        }
    });
}

std::optional<std::filesystem::path> TutorialPlayerModel::find(const std::string& name) const {
    auto clip = lookup_ ? lookup_(name) : std::nullopt;
    if (!clip) {
        std::cout << "Warning: Video resource '" << name << ".mp4' not found in bundle." << std::endl;
    }
    return clip;
}

bool TutorialPlayerModel::playVideo(const std::string& name) {
    // Looked up first: a missing clip leaves the one playing, its loop and its captions as they are.
    const auto clip = find(name);
    if (!clip) {
        return false;
    }
    currentVideo_ = name;
    played_ = false;
    failuresSincePlayed_ = 0;
    cannotPlay_ = false;
    pendingReload_.reset();
    player_.setEndHandler({});
    player_.load(*clip);
    player_.play();
    player_.setEndHandler([this] {
        player_.seekToStart();
        player_.play();
    });
    startSubtitleTimer();
    return true;
}

void TutorialPlayerModel::disappeared() {
    player_.setEndHandler({});
    player_.pause();
    timerToken_.reset();
}

void TutorialPlayerModel::startSubtitleTimer() {
    timerToken_ = std::make_shared<int>(0);
    postTick();
}

void TutorialPlayerModel::postTick() {
    timerQueue_->postAfter(kCaptionInterval, [this, token = std::weak_ptr<int>(timerToken_)] {
        const auto held = token.lock();
        if (held && held == timerToken_) {
            updateSubtitle();
            postTick();
        }
    });
}

void TutorialPlayerModel::updateSubtitle() {
    if (cannotPlay_) {
        return;  // the caption says so until another clip is chosen or the player says this one plays
    }
    const double seconds = player_.positionSeconds();
    if (std::isfinite(seconds) && seconds > 0) {
        clipPlaying();  // its time moves on, whether or not the player said so
    }
    const auto& table = tutorialSubtitles();
    const auto list = table.find(currentVideo_);
    std::optional<std::string> caption = list == table.end()
                                             ? std::optional<std::string>(std::string())
                                             : captionAt(list->second, seconds);
    if (caption && *caption != subtitle_) {
        subtitle_ = std::move(*caption);
        changed_.emit();
    }
}

}  // namespace lumora::veyra
