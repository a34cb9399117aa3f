#include "pages/tutorial_video_player.h"

#include <QImage>
#include <filesystem>
#include <iostream>
#include <limits>
#include <mutex>
#include <string>

#include "lumora/contract/bundle.h"
#include "lumora/platform/dynamic_loader.h"
#include "pages/video_frame_view.h"

namespace lumora::veyra {
namespace {

// Stands in for the Qt Multimedia player when its module or back-end is missing: no pictures, no end,
// and every clip it is given fails with the reason.
class SilentTutorialPlayer final : public VideoPlayer {
public:
    explicit SilentTutorialPlayer(std::string reason) : reason_(std::move(reason)) {}
    void load(const std::filesystem::path&) override {
        // Reports during the call itself, so the error handler must be set before load or the
        // reason goes unheard.
        if (onError_) onError_(reason_);
    }
    void play() override {}
    void pause() override {}
    void seekToStart() override {}
    // Not a number marks the position as unknown; comparisons such as less or greater with it are
    // false.
    double positionSeconds() const override { return std::numeric_limits<double>::quiet_NaN(); }
    void setEndHandler(std::function<void()>) override {}
    void setErrorHandler(std::function<void(const std::string&)> onError) override {
        onError_ = std::move(onError);
    }

private:
    std::string reason_;
    std::function<void(const std::string&)> onError_;
};

// The module's entry, opened once; null with the reason in `error` when unusable.
VideoPlayerModuleEntry videoPlayerModuleEntry(std::string& error) {
    static std::once_flag once;
    static VideoPlayerModuleEntry entry = nullptr;
    static std::string reason;
    // One attempt serves the whole process: a failed lookup is remembered with its reason and not
    // tried again.
    std::call_once(once, [] {
        // The address of a function in this library tells which library file it was loaded from,
        // whatever the working directory is.
        const auto folder = sdk::libraryFolderOf(reinterpret_cast<const void*>(&openTutorialVideoPlayer));
        if (folder.empty()) {
            reason = "cannot tell the plug-in's folder";
            return;
        }
        const auto path = folder / kVideoPlayerModuleFileName;
        auto& loader = platform::systemDynamicLoader();
        const platform::LoadedLibrary library = loader.open(path);
        if (!library.handle) {
            reason =
                "cannot open " + path.string() + ": " + library.error.value_or("the loader gave no reason");
            return;
        }
        entry =
            reinterpret_cast<VideoPlayerModuleEntry>(loader.symbol(library.handle, kVideoPlayerModuleEntry));
        if (!entry) {
            reason = path.string() + " lacks its entry point";
        }
    });
    error = reason;
    return entry;
}

}  // namespace

std::unique_ptr<VideoPlayer> openTutorialVideoPlayer(VideoFrameView& view) {
    std::string error;
    if (const auto entry = videoPlayerModuleEntry(error)) {
        // The handler keeps a bare pointer to the view, so the view must outlive the player.
        // `show` itself is a local, so the module has to take its own copy before the entry
        // returns.
        TutorialFrameHandler show = [target = &view](QImage frame) { target->showFrame(std::move(frame)); };
        std::string whyNot;
        if (VideoPlayer* player = entry(&view, &show, &whyNot)) {
            return std::unique_ptr<VideoPlayer>(player);
        }
        error = whyNot.empty() ? "the video player module made no player" : whyNot;
    }
    static std::once_flag warned;
    std::call_once(warned, [&error] {
        std::cout << "Warning: the tutorial's clips cannot play: " << error << std::endl;
    });
    return std::make_unique<SilentTutorialPlayer>(error);
}

}  // namespace lumora::veyra
