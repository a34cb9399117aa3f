#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lumora/contract/observable.h"
#include "lumora/platform/dispatch.h"

namespace lumora::veyra {

// What the gesture tutorial plays its clips with: Qt Multimedia in the plug-in, a scripted fake in
// tests. Main thread only.
class VideoPlayer {
public:
    virtual ~VideoPlayer() = default;
    // Replaces the clip; the new one starts at its beginning, paused.
    virtual void load(const std::filesystem::path& clip) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seekToStart() = 0;
    // Seconds from the clip's start; not a number while the player cannot tell.
    virtual double positionSeconds() const = 0;
    // Called on the main thread each time the clip reaches its end; empty: nothing is called.
    virtual void setEndHandler(std::function<void()> onEnd) = 0;
    // Called on the main thread, possibly from within load() or play(), when the clip cannot be
    // played, with the reason; empty: nothing is called.
    virtual void setErrorHandler(std::function<void(const std::string& reason)> onError) = 0;
    // Called on the main thread when the clip loaded last moves on: it plays. A player that never
    // plays (one without a media back-end) has nothing to call.
    virtual void setPlayingHandler(std::function<void()> onPlaying) { (void)onPlaying; }
};

// One caption: shown from `time` seconds on.
struct SubtitleEntry {
    double time;
    std::string text;
};

// The captions of the five clips "1" to "5", each list in ascending time from 0.
const std::map<std::string, std::vector<SubtitleEntry>>& tutorialSubtitles();

// The caption of `entries` at `seconds`: the last entry that has started; none before the first or
// when the time is not a number.
std::optional<std::string> captionAt(const std::vector<SubtitleEntry>& entries, double seconds);

// The tutorial player's state: the clip playing, looped at its end, and its caption, polled every
// half second on the queue given. Main queue only.
class TutorialPlayerModel {
public:
    static constexpr const char* kInitialSubtitle = "Subtitle";
    // The caption once a clip that never played has failed at its second load too.
    static constexpr const char* kCannotPlaySubtitle = "Videos cannot play on this system";
    // A clip that played and then fails is loaded again this many times before it next plays; a media
    // back-end may fail a running clip now and then and play it the next time.
    static constexpr int kReloadsAfterPlaying = 3;
    // The file of a clip name ("1" -> the bundle's "1.mp4"), or nothing when it is missing.
    using ClipLookup = std::function<std::optional<std::filesystem::path>(const std::string& name)>;

    // Loads clip "1" without starting it (a missing clip is only reported).
    TutorialPlayerModel(VideoPlayer& player, ClipLookup lookup,
                        std::shared_ptr<platform::DispatchQueue> timerQueue);
    ~TutorialPlayerModel();
    TutorialPlayerModel(const TutorialPlayerModel&) = delete;
    TutorialPlayerModel& operator=(const TutorialPlayerModel&) = delete;

    // The view came on screen: clip "1" from its beginning.
    void appeared() { playVideo("1"); }
    // The view left the screen: the clip pauses, its loop and the caption timer stop.
    void disappeared();

    // Switches to the clip and starts it from its beginning, looping; the caption follows. A missing
    // clip changes nothing (a warning line on standard output); false then. A clip that fails before it
    // ever played is loaded once more, and failing again the caption says it cannot play, with the
    // player's reason on standard output; one that played is loaded again and goes on.
    bool playVideo(const std::string& name);
    // One caption step: the caption of the current clip at the player's time.
    void updateSubtitle();

    const std::string& subtitle() const { return subtitle_; }
    const std::string& currentVideo() const { return currentVideo_; }
    bool timerRunning() const { return timerToken_ != nullptr; }

    // After each change of the caption.
    [[nodiscard]] sdk::Connection observe(std::function<void()> onChange) {
        return changed_.connect(std::move(onChange));
    }

private:
    std::optional<std::filesystem::path> find(const std::string& name) const;
    void clipFailed(const std::string& reason);
    void clipPlaying();
    void reload();
    void startSubtitleTimer();
    void postTick();

    VideoPlayer& player_;
    ClipLookup lookup_;
    std::shared_ptr<platform::DispatchQueue> timerQueue_;
    std::string subtitle_ = kInitialSubtitle;
    std::string currentVideo_ = "1";
    std::shared_ptr<int> timerToken_;  // the running timer; its ticks stop when it is replaced
    bool played_ = false;          // the current clip has played since it was chosen
    int failuresSincePlayed_ = 0;  // its failures since it last played (or was chosen)
    bool cannotPlay_ = false;      // it never played and failed at its second load too
    std::shared_ptr<int> pendingReload_;  // a failure's reload is queued
    sdk::Signal<> changed_;
};

}  // namespace lumora::veyra
