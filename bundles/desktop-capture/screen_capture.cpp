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

Outbox ScreenCapture::startCaptureWithDisplay(const platform::CaptureDisplay& display) {
    Outbox outbox;
    std::lock_guard control(control_);
    std::unique_ptr<platform::CaptureStream> old;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        old = std::move(stream_);
        generation = ++generation_;
    }
    if (old) {
        old->stop();
        old.reset();
    }

    platform::CaptureConfiguration configuration;
    configuration.width = display.width;
    configuration.height = display.height;
    configuration.showsCursor = true;
    configuration.pixelFormat = KAVO_PIXEL_FORMAT_BGRA;
    platform::CaptureHandlers handlers;
    handlers.frame = [this, generation](const platform::CaptureFrame& frame) {
        handleFrame(generation, frame);
    };
    handlers.stoppedWithError = [this](const std::string& error) { handleStop(error); };

    std::string error;
    auto stream = service_->makeStream(display, configuration, std::move(handlers), &error);
    if (!stream) {
        outbox.add(debugCallback_, "addStreamOutput error: " + error);
        return outbox;
    }
    outbox.add(debugCallback_, "display addStreamOutput Success");
    outbox.add(debugCallback_, "start Capture");
    auto* started = stream.get();
    {
        std::lock_guard lock(mutex_);
        stream_ = std::move(stream);
    }
    if (auto failure = started->start()) {
        outbox.add(debugCallback_, "stream.startCapture error: " + *failure);
    }
    return outbox;
}

void ScreenCapture::stop() {
    std::lock_guard control(control_);
    std::unique_ptr<platform::CaptureStream> stream;
    {
        std::lock_guard lock(mutex_);
        stream = std::move(stream_);
        ++generation_;
        currentFrame_.reset();
        if (buffer_) {
            retired_.push_back(std::move(buffer_));
        }
        for (auto& retired : retired_) {
            retired->markStale();
        }
    }
    if (stream) {
        stream->stop();
    }
}

FrameEntity ScreenCapture::getCurrentTexture() const {
    std::lock_guard lock(mutex_);
    return currentFrame_.value_or(kNoFrame);
}

void ScreenCapture::handleFrame(std::uint64_t generation, const platform::CaptureFrame& frame) {
    send(debugCallback_, "stream capture");
    if (frame.pixels == nullptr || frame.stride < frame.width * 4) {
        return;
    }
    std::lock_guard lock(mutex_);
    if (generation != generation_) {
        return;  // a frame of a stream that was stopped or replaced
    }
    if (!buffer_ || !buffer_->hasSize(frame.width, frame.height)) {
        // A new size gets a new buffer and a new frame entity: the old buffer is too small to hold it.
        auto fresh = FrameBuffer::make(frame.width, frame.height);
        if (!fresh) {
            return;
        }
        if (buffer_) {
            retired_.push_back(std::move(buffer_));
        } else {
            retired_.clear();  // the first frame of a start: the buffers of the last run go
        }
        buffer_ = std::move(fresh);
        currentFrame_ =
            FrameEntity{static_cast<long>(frame.width), static_cast<long>(frame.height), buffer_->record()};
    }
    buffer_->copy(frame.pixels, frame.stride);
}

void ScreenCapture::handleStop(const std::string& error) {
    const std::string text = "SCStreamDelegate.didStopWithError: " + error;
    send(debugCallback_, text);
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

}  // namespace lumora::capture
