// libVeyraVideoPlayer.so: the tutorial's Qt Multimedia player, opened by the plug-in when the tutorial
// first shows.
#include <QImage>

#include "pages/multimedia_video_player.h"
#include "pages/tutorial_video_player.h"

extern "C" __attribute__((visibility("default"))) lumora::veyra::VideoPlayer* veyraCreateVideoPlayer(
    QObject* receiver, lumora::veyra::TutorialFrameHandler* showFrame, std::string* whyNot) {
    if (auto problem = lumora::veyra::MultimediaVideoPlayer::backendProblem()) {
        *whyNot = std::move(*problem);
        return nullptr;
    }
    return new lumora::veyra::MultimediaVideoPlayer(*receiver, std::move(*showFrame));
}
