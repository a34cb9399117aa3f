#pragma once

#include <functional>
#include <memory>
#include <string>

#include "model/tutorial_player.h"

class QImage;
class QObject;

namespace lumora::veyra {

class VideoFrameView;

// Called on the view's thread with each picture of the clip.
using TutorialFrameHandler = std::function<void(QImage frame)>;

inline constexpr const char* kVideoPlayerModuleFileName = "libVeyraVideoPlayer.so";
inline constexpr const char* kVideoPlayerModuleEntry = "veyraCreateVideoPlayer";
// The module's entry point: a new player that the caller owns, showing its pictures through `showFrame`;
// null with the reason in `whyNot` when Qt Multimedia has no back-end to play with.
using VideoPlayerModuleEntry = VideoPlayer* (*)(QObject* receiver, TutorialFrameHandler* showFrame,
                                                std::string* whyNot);

// The tutorial's Qt Multimedia player from libVeyraVideoPlayer.so beside the plug-in's library, its
// pictures shown in `view`. When the module cannot be opened, or Qt Multimedia has no usable back-end,
// the reason is printed once and the tutorial gets a player that shows nothing, so its page still
// works.
std::unique_ptr<VideoPlayer> openTutorialVideoPlayer(VideoFrameView& view);

}  // namespace lumora::veyra
