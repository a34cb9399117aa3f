#pragma once

#include <QMediaPlayer>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "model/tutorial_player.h"

class QAudioOutput;
class QImage;
class QObject;
class QThread;
class QVideoFrame;

namespace lumora::veyra {

// The tutorial's clips through Qt Multimedia, their pictures handed to `showFrame` on the thread of
// `receiver` (the view that shows them). It lives in a module of its own (libVeyraVideoPlayer.so)
// that the plug-in opens when the tutorial first shows, so that loading the plug-in does not load Qt
// Multimedia and its audio libraries. Methods run on the
// main thread; the pictures are received and converted on a thread of the player's own, because
// the media backend waits for the receiving thread while it stops or switches a clip, and the
// main thread would stall for that wait.
class MultimediaVideoPlayer final : public VideoPlayer {
public:
    using ShowFrame = std::function<void(QImage frame)>;

    // Why Qt Multimedia has no back-end to play with here; nothing when it has one. Qt ends the
    // process when the back-end it picks (QT_MEDIA_BACKEND's, else one of the multimedia plug-ins on
    // its library path) is missing or cannot be loaded, so a player is made only after this check.
    static std::optional<std::string> backendProblem();

    MultimediaVideoPlayer(QObject& receiver, ShowFrame showFrame);
    ~MultimediaVideoPlayer() override;
    MultimediaVideoPlayer(const MultimediaVideoPlayer&) = delete;
    MultimediaVideoPlayer& operator=(const MultimediaVideoPlayer&) = delete;

    void load(const std::filesystem::path& clip) override;
    void play() override;
    void pause() override;
    void seekToStart() override;
    double positionSeconds() const override;
    void setEndHandler(std::function<void()> onEnd) override;
    void setErrorHandler(std::function<void(const std::string& reason)> onError) override;
    void setPlayingHandler(std::function<void()> onPlaying) override;

    QMediaPlayer& mediaPlayer() const { return *player_; }

private:
    struct FrameHandoff;

    // On the picture thread: the frame converted and handed to the main thread's view.
    static void handOver(QObject* receiver, const std::shared_ptr<FrameHandoff>& handoff,
                         const QVideoFrame& frame);
    // The current load's clip plays (a picture showed, or its time ran): told once a load.
    void tellPlaying();

    QObject& receiver_;
    std::shared_ptr<FrameHandoff> handoff_;
    std::unique_ptr<QThread> frameThread_;
    std::unique_ptr<QAudioOutput> audio_;
    std::unique_ptr<QMediaPlayer> player_;
    std::function<void()> onEnd_;
    std::function<void(const std::string&)> onError_;
    std::function<void()> onPlaying_;
    bool playingTold_ = false;  // the current load's clip was told to play
    bool failed_ = false;  // the current source failed: loading it again starts the back-end afresh
    std::filesystem::path clip_;
    unsigned loads_ = 0;  // tells an end of a replaced clip from the current one's
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // pictures posted to the view check it
};

}  // namespace lumora::veyra
