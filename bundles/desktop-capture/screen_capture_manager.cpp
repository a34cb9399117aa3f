/*
 * Turns each host call into work done under locks followed by work done without them. Start, stop
 * and destory hold operations_ for their whole change, and mutex_ just for brief access to the
 * display list, the map and the callback; where both are held, operations_ is taken first.
 * Messages gather in an outbox and an ended stream is carried out of the locked block, so that
 * finish can stop the one and deliver the other with nothing held. Reading a frame or the display
 * list skips operations_, so it does not wait for a fetch or a start in progress.
 */
#include "screen_capture_manager.h"

namespace lumora::capture {

namespace {

std::string numbered(const char* text, std::uint32_t displayId) { return text + std::to_string(displayId); }

}  // namespace

ScreenCaptureManager::ScreenCaptureManager(std::shared_ptr<platform::ScreenCaptureService> service)
    : service_(std::move(service)) {}

ScreenCaptureManager::~ScreenCaptureManager() = default;

std::optional<std::string> ScreenCaptureManager::updateContent() {
    std::lock_guard operation(operations_);
    // Fetched without mutex_, so displays() and getFrameEntity() keep answering from the old
    // content while this waits.
    auto content = service_->fetchContent();
    if (content.error) {
        return content.error;
    }
    std::lock_guard lock(mutex_);
    currentShareableContent_ = std::move(content.displays);
    return std::nullopt;
}

DisplayList ScreenCaptureManager::displays() const {
    std::lock_guard lock(mutex_);
    std::vector<std::uint32_t> ids;
    // Until a fetch has succeeded there is no content, and the list comes out empty.
    if (currentShareableContent_) {
        for (const auto& display : *currentShareableContent_) {
            ids.push_back(display.displayId);
        }
    }
    return DisplayList::of(std::move(ids));
}

void ScreenCaptureManager::startCaptureWithDisplayId(std::uint32_t displayId) {
    Outbox outbox;
    std::unique_ptr<platform::CaptureStream> replaced;
    {
        std::lock_guard operation(operations_);
        std::optional<platform::CaptureDisplay> display;
        std::shared_ptr<ScreenCapture> capture;
        {
            std::lock_guard lock(mutex_);
            if (currentShareableContent_) {
                for (const auto& candidate : *currentShareableContent_) {
                    if (candidate.displayId == displayId) {
                        display = candidate;
                        break;
                    }
                }
            }
            if (display) {
                auto& slot = captureDisplays_[displayId];
                if (!slot) {
                    // The capture keeps the callback of this moment. A stopped capture stays in
                    // the map and is reused by the next start, so a callback set later reaches the
                    // stream's messages only after destory and a new start.
                    slot = std::make_shared<ScreenCapture>(service_, debugCallback_);
                }
                capture = slot;
            } else {
                // debugCallback_ is read directly because mutex_ is already held: callback() would
                // lock it a second time.
                outbox.add(debugCallback_, numbered("Can not find display #", displayId));
            }
        }
        if (capture) {
            // mutex_ is free again here, but operations_ still keeps a stop or destory of this
            // display from cutting in.
            auto started = capture->startCaptureWithDisplay(*display);
            outbox.append(std::move(started.outbox));
            replaced = std::move(started.replaced);
        }
    }
    finish(std::move(replaced), outbox);
}

void ScreenCaptureManager::stop(std::uint32_t displayId) {
    Outbox outbox;
    std::unique_ptr<platform::CaptureStream> ended;
    {
        std::lock_guard operation(operations_);
        const auto capture = captureOf(displayId);
        // Read once, so both messages of this stop go to the same callback even if the host sets
        // another meanwhile.
        const auto log = callback();
        if (!capture) {
            outbox.add(log, numbered("Can not find capture at display #", displayId));
        } else {
            outbox.add(log, numbered("Stoping capture at display #", displayId));
            ended = capture->stop();
            outbox.add(log, numbered("display #", displayId) + " stopped");
        }
    }
    finish(std::move(ended), outbox);
}

FrameEntity ScreenCaptureManager::getFrameEntity(std::uint32_t displayId) {
    // The shared pointer keeps the capture alive through the call if another thread destroys the
    // display now.
    if (const auto capture = captureOf(displayId)) {
        return capture->getCurrentTexture();
    }
    LogToUnity(numbered("Can not find capture at display #", displayId));
    return kNoFrame;
}

void ScreenCaptureManager::destory(std::uint32_t displayId) {
    Outbox outbox;
    std::unique_ptr<platform::CaptureStream> ended;
    // Released after its stream has stopped: the stream's handler may hold the last other reference.
    std::shared_ptr<ScreenCapture> capture;
    {
        std::lock_guard operation(operations_);
        DebugLogCallback log = nullptr;
        {
            std::lock_guard lock(mutex_);
            auto found = captureDisplays_.find(displayId);
            if (found == captureDisplays_.end()) {
                // An unknown display ends without any message, unlike in stop.
                return;
            }
            // Moved out first, so that erasing the entry does not destroy the capture while mutex_
            // is held.
            capture = std::move(found->second);
            captureDisplays_.erase(found);
            log = debugCallback_;
        }
        outbox.add(log, numbered("Stoping capture at display #", displayId));
        ended = capture->stop();
        outbox.add(log, numbered("display #", displayId) + " stopped");
        outbox.add(log, numbered("display #", displayId) + " removed");
    }
    finish(std::move(ended), outbox);
}

void ScreenCaptureManager::SetDebugCallback(DebugLogCallback handler) {
    std::lock_guard lock(mutex_);
    debugCallback_ = handler;
}

void ScreenCaptureManager::LogToUnity(const std::string& message) const {
    // callback() has released mutex_ before the call, so the host may call back in, even to set
    // another callback.
    if (const auto log = callback()) {
        log(message.c_str());
    }
}

std::shared_ptr<ScreenCapture> ScreenCaptureManager::captureOf(std::uint32_t displayId) const {
    std::lock_guard lock(mutex_);
    auto found = captureDisplays_.find(displayId);
    return found == captureDisplays_.end() ? nullptr : found->second;
}

void ScreenCaptureManager::finish(std::unique_ptr<platform::CaptureStream> ended, Outbox& outbox) {
    if (ended) {
        // The stream is stopped before delivery, so a message such as "display #5 stopped" goes
        // out only once this call has returned.
        ended->stop();
    }
    outbox.deliver();
}

DebugLogCallback ScreenCaptureManager::callback() const {
    std::lock_guard lock(mutex_);
    return debugCallback_;
}

}  // namespace lumora::capture
