#pragma once

// A video source node of a test's own (or a benchmark's), on the default PipeWire remote, driving its
// graph: each push() sends one frame of one colour, rows `stride` bytes apart with the padding filled
// with a byte no pixel has, and where asked the pointer's place beside it. Users link libpipewire and
// call pw_init first.
#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

namespace lumora::testing {

// A video source node of the test's own, driving its graph: each push() sends one frame of one colour,
// rows `stride` bytes apart with the padding filled with a byte no pixel has. With `pointerSide`, it
// asks for cursor metadata of exactly the room a pointer bitmap of that side takes, as a compositor
// does, and sends the pointer's place there.
class TestVideoSource {
public:
    static constexpr std::uint8_t kPadding = 0xEE;

    TestVideoSource(spa_video_format format, std::uint32_t width, std::uint32_t height, std::uint32_t stride,
                    std::uint32_t pointerSide = 0)
        : width_(width), height_(height), stride_(stride), pointerSide_(pointerSide) {
        loop_ = pw_thread_loop_new("test-source", nullptr);
        context_ = pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0);
        pw_thread_loop_start(loop_);
        pw_thread_loop_lock(loop_);
        core_ = pw_context_connect(context_, nullptr, 0);
        if (core_) {
            events_.version = PW_VERSION_STREAM_EVENTS;
            events_.param_changed = &TestVideoSource::onParamChanged;
            stream_ = pw_stream_new(core_, "test source",
                                    pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", nullptr));
            pw_stream_add_listener(stream_, &listener_, &events_, this);
            std::array<std::uint8_t, 512> storage{};
            spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage.data(), storage.size());
            const spa_rectangle size{width, height};
            const spa_fraction rate{0, 1};
            const spa_pod* params[] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
                &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
                SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
                SPA_FORMAT_VIDEO_format, SPA_POD_Id(format), SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size),
                SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate)))};
            pw_stream_connect(stream_, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                              static_cast<pw_stream_flags>(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS),
                              params, 1);
        }
        pw_thread_loop_unlock(loop_);
    }
    ~TestVideoSource() {
        pw_thread_loop_stop(loop_);
        if (stream_) pw_stream_destroy(stream_);
        if (core_) pw_core_disconnect(core_);
        pw_context_destroy(context_);
        pw_thread_loop_destroy(loop_);
    }

    // The node's id once the daemon has made it.
    std::uint32_t nodeId() {
        std::uint32_t id = PW_ID_ANY;
        waitForNode([&] {
            pw_thread_loop_lock(loop_);
            id = stream_ ? pw_stream_get_node_id(stream_) : PW_ID_ANY;
            pw_thread_loop_unlock(loop_);
            return id != PW_ID_ANY;
        });
        return id;
    }

    // Sends one frame when a buffer is free (the format agreed), with the pointer at `pointerX`,
    // `pointerY` where the buffer has room for its metadata; false otherwise.
    bool push(std::array<std::uint8_t, 4> pixel, std::int32_t pointerX = 0, std::int32_t pointerY = 0) {
        pw_thread_loop_lock(loop_);
        pw_buffer* buffer = stream_ ? pw_stream_dequeue_buffer(stream_) : nullptr;
        if (buffer) {
            if (auto* pointer = static_cast<spa_meta_cursor*>(
                    spa_buffer_find_meta_data(buffer->buffer, SPA_META_Cursor, sizeof(spa_meta_cursor)))) {
                pointer->id = 1;
                pointer->flags = 0;
                pointer->position = {pointerX, pointerY};
                pointer->hotspot = {0, 0};
                pointer->bitmap_offset = 0;  // no bitmap
            }
            spa_data& plane = buffer->buffer->datas[0];
            auto* bytes = static_cast<std::uint8_t*>(plane.data);
            for (std::uint32_t row = 0; row < height_; ++row) {
                std::uint8_t* line = bytes + row * stride_;
                for (std::uint32_t x = 0; x < width_; ++x) std::memcpy(line + x * 4, pixel.data(), 4);
                std::memset(line + width_ * 4, kPadding, stride_ - width_ * 4);
            }
            plane.chunk->offset = 0;
            plane.chunk->stride = static_cast<std::int32_t>(stride_);
            plane.chunk->size = stride_ * height_;
            pw_stream_queue_buffer(stream_, buffer);
            pw_stream_trigger_process(stream_);
        }
        pw_thread_loop_unlock(loop_);
        return buffer != nullptr;
    }

private:
    template <typename Condition>
    static bool waitForNode(Condition condition) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    static void onParamChanged(void* data, std::uint32_t id, const spa_pod* param) {
        auto* self = static_cast<TestVideoSource*>(data);
        if (id != SPA_PARAM_Format || !param) return;
        std::array<std::uint8_t, 512> storage{};
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage.data(), storage.size());
        const spa_pod* params[2] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
            SPA_POD_CHOICE_RANGE_Int(4, 2, 8), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),
            SPA_PARAM_BUFFERS_size, SPA_POD_Int(static_cast<int>(self->stride_ * self->height_)),
            SPA_PARAM_BUFFERS_stride, SPA_POD_Int(static_cast<int>(self->stride_)),
            SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int(1 << SPA_DATA_MemFd)))};
        std::uint32_t count = 1;
        if (self->pointerSide_ > 0) {
            const auto room = static_cast<int>(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap) +
                                               self->pointerSide_ * self->pointerSide_ * 4);
            params[count++] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
                &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
                SPA_POD_Id(SPA_META_Cursor), SPA_PARAM_META_size, SPA_POD_Int(room)));
        }
        pw_stream_update_params(self->stream_, params, count);
    }

    std::uint32_t width_, height_, stride_, pointerSide_;
    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    pw_stream* stream_ = nullptr;
    spa_hook listener_{};
    pw_stream_events events_{};
};

}  // namespace lumora::testing
