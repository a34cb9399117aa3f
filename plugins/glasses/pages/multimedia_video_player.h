#pragma once

#include <QMediaPlayer>
#include <filesystem>
#include <functional>
#include <memory>

#include "model/tutorial_player.h"

class QAudioOutput;
class QObject;
class QThread;
class QVideoFrame;

namespace lumora::veyra {

class VideoFrameView;

// The tutorial's clips through Qt Multimedia, their pictures shown in `output`. Methods run on the
// main thread; the pictures are received and converted on a thread of the player's own, because
// the media backend waits for the receiving thread while it stops or switches a clip, and the
// main thread would stall for that wait.
class MultimediaVideoPlayer final : public VideoPlayer {
public:
    explicit MultimediaVideoPlayer(VideoFrameView& output);
    ~MultimediaVideoPlayer() override;
    MultimediaVideoPlayer(const MultimediaVideoPlayer&) = delete;
    MultimediaVideoPlayer& operator=(const MultimediaVideoPlayer&) = delete;

    void load(const std::filesystem::path& clip) override;
    void play() override;
    void pause() override;
    void seekToStart() override;
    double positionSeconds() const override;
    void setEndHandler(std::function<void()> onEnd) override;

    QMediaPlayer& mediaPlayer() const { return *player_; }

private:
    struct FrameHandoff;

    // On the picture thread: the frame converted and handed to the main thread's view.
    static void handOver(VideoFrameView* view, const std::shared_ptr<FrameHandoff>& handoff,
                         const QVideoFrame& frame);

    VideoFrameView& output_;
    std::shared_ptr<FrameHandoff> handoff_;
    std::unique_ptr<QThread> frameThread_;
    std::unique_ptr<QAudioOutput> audio_;
    std::unique_ptr<QMediaPlayer> player_;
    std::function<void()> onEnd_;
    std::filesystem::path clip_;
    unsigned loads_ = 0;  // tells an end of a replaced clip from the current one's
};

}  // namespace lumora::veyra
