#include "screen_capture.h"

#include <cstdio>

namespace lumora::capture {

namespace {

void send(DebugLogCallback callback, const std::string& text) {
    if (callback != nullptr) {
        callback(text.c_str());
    }
}

}  // namespace

ScreenCapture::ScreenCapture(std::shared_ptr<platform::ScreenCaptureService> service,
                             DebugLogCallback debugger)
    : service_(std::move(service)), debugCallback_(debugger) {}

ScreenCapture::~ScreenCapture() {
    std::unique_ptr<platform::CaptureStream> stream;
    {
        std::lock_guard lock(mutex_);
        stream = std::move(stream_);
        ++generation_;
    }
    stream.reset();  // joins the stream's thread before the buffers go
}

ScreenCapture::Started ScreenCapture::startCaptureWithDisplay(const platform::CaptureDisplay& display) {
    Started started;
    std::lock_guard control(control_);
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        started.replaced = std::move(stream_);
        generation = ++generation_;
    }

    platform::CaptureConfiguration configuration;
    configuration.width = display.width;
    configuration.height = display.height;
    configuration.showsCursor = true;
    configuration.pixelFormat = KAVO_PIXEL_FORMAT_BGRA;
    // The handlers hold the capture weakly and keep it while they run.
    platform::CaptureHandlers handlers;
    handlers.frame = [weak = weak_from_this(), generation](const platform::CaptureFrame& frame) {
        if (const auto self = weak.lock()) {
            self->handleFrame(generation, frame);
        }
    };
    handlers.stoppedWithError = [weak = weak_from_this()](const std::string& error) {
        if (const auto self = weak.lock()) {
            self->handleStop(error);
        }
    };

    std::string error;
    auto stream = service_->makeStream(display, configuration, std::move(handlers), &error);
    if (!stream) {
        started.outbox.add(debugCallback_, "addStreamOutput error: " + error);
        return started;
    }
    started.outbox.add(debugCallback_, "display addStreamOutput Success");
    started.outbox.add(debugCallback_, "start Capture");
    auto* fresh = stream.get();
    {
        std::lock_guard lock(mutex_);
        stream_ = std::move(stream);
    }
    if (auto failure = fresh->start()) {
        started.outbox.add(debugCallback_, "stream.startCapture error: " + *failure);
    }
    return started;
}

std::unique_ptr<platform::CaptureStream> ScreenCapture::stop() {
    std::lock_guard control(control_);
    std::unique_ptr<platform::CaptureStream> stream;
    std::shared_ptr<FrameBuffer> current;
    std::vector<std::shared_ptr<FrameBuffer>> retired;
    {
        std::lock_guard lock(mutex_);
        stream = std::move(stream_);
        ++generation_;
        currentFrame_.reset();
        handedOut_ = nullptr;
        current = std::move(buffer_);
        retired = std::move(retired_);
    }
    // The buffers go here, or with the copy that still runs into one of them.
    return stream;
}

FrameEntity ScreenCapture::getCurrentTexture() {
    std::lock_guard lock(mutex_);
    if (!currentFrame_) {
        return kNoFrame;
    }
    handedOut_ = buffer_.get();
    return *currentFrame_;
}

bool ScreenCapture::isCurrent(std::uint64_t generation) const {
    std::lock_guard lock(mutex_);
    return generation == generation_;
}

void ScreenCapture::handleFrame(std::uint64_t generation, const platform::CaptureFrame& frame) {
    if (!isCurrent(generation)) {
        return;  // a frame of a stream that was stopped or replaced
    }
    send(debugCallback_, "stream capture");
    if (frame.pixels == nullptr || frame.stride < frame.width * 4) {
        return;
    }
    // Buffers no reader can hold any more, freed on this thread once the locks are released.
    std::vector<std::shared_ptr<FrameBuffer>> freed;
    const auto releaseUnreadable = [this, &freed] {
        std::erase_if(retired_, [this, &freed](std::shared_ptr<FrameBuffer>& retired) {
            if (retired.get() == handedOut_) {
                return false;
            }
            freed.push_back(std::move(retired));
            return true;
        });
    };
    std::lock_guard writing(writing_);
    std::shared_ptr<FrameBuffer> target;
    {
        std::lock_guard lock(mutex_);
        if (generation != generation_) {
            return;
        }
        target = buffer_;
        releaseUnreadable();
    }
    if (target && target->hasSize(frame.width, frame.height)) {
        target->copy(frame);  // readers follow the buffer's sequence counter
        return;
    }
    // A new size (or the first frame of a start) gets a new buffer and a new frame entity. Allocating
    // it and its first copy, which maps its pages, happen before it is published.
    std::shared_ptr<FrameBuffer> fresh = FrameBuffer::make(frame.width, frame.height);
    if (!fresh) {
        return;
    }
    fresh->copy(frame);
    std::lock_guard lock(mutex_);
    if (generation != generation_) {
        return;  // stopped or replaced meanwhile: the fresh buffer goes unpublished
    }
    if (buffer_) {
        retired_.push_back(std::move(buffer_));
    }
    buffer_ = std::move(fresh);
    currentFrame_ =
        FrameEntity{static_cast<long>(frame.width), static_cast<long>(frame.height), buffer_->record()};
    releaseUnreadable();
}

void ScreenCapture::handleStop(const std::string& error) {
    const std::string text = "SCStreamDelegate.didStopWithError: " + error;
    send(debugCallback_, text);
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

}  // namespace lumora::capture
