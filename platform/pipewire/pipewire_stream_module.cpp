// PipeWire streams of video nodes, in a module of their own so that only a program that captures loads
// libpipewire. Each stream runs a loop thread of its own; every callback below runs there, under the
// loop's lock, which stop() takes to know that no handler runs any more.

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/debug/types.h>
#include <spa/param/video/format-utils.h>
#include <spa/param/video/type-info.h>
#include <spa/pod/builder.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pipewire_module.h"

namespace lumora::platform {
namespace {

// The side of the largest pointer bitmap a source may send beside its frames.
constexpr int kLargestPointerBitmap = 1024;

// The SPA format id of a table entry, found by its PipeWire name.
std::uint32_t spaVideoFormat(std::string_view name) {
    const std::string text(name);
    return spa_debug_type_find_type_short(spa_type_video_format, text.c_str());
}

const PipeWirePixelFormat* pixelFormatOf(std::uint32_t spaFormat) {
    for (const auto& format : kPipeWirePixelFormats) {
        if (spaVideoFormat(format.name) == spaFormat) return &format;
    }
    return nullptr;
}

void initPipeWireOnce() {
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

class PipeWireStream;

// One connection to a remote: a loop thread, a context, a core and the registry that every stream on it
// watches. Each stream's callbacks run on this loop thread, under its lock.
class PipeWireConnection final : public PipeWireRemote {
public:
    // Takes `fd` over (-1: the session's daemon).
    static std::shared_ptr<PipeWireConnection> open(int fd, std::string* error);
    ~PipeWireConnection() override;
    PipeWireConnection(const PipeWireConnection&) = delete;
    PipeWireConnection& operator=(const PipeWireConnection&) = delete;

    pw_thread_loop* loop() const { return loop_; }
    pw_core* core() const { return core_; }
    pw_registry* registry() const { return registry_; }
    // Under the loop's lock: why the connection failed, when it did; it fails once, for every stream.
    const std::optional<std::string>& failure() const { return failure_; }
    void add(PipeWireStream* stream) { streams_.push_back(stream); }
    void remove(PipeWireStream* stream) { std::erase(streams_, stream); }

private:
    PipeWireConnection() = default;
    static void onCoreError(void* data, std::uint32_t id, int seq, int res, const char* message);
    static void onGlobal(void* data, std::uint32_t id, std::uint32_t permissions, const char* type,
                         std::uint32_t version, const spa_dict* props);
    static void onGlobalRemove(void* data, std::uint32_t id);

    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    pw_registry* registry_ = nullptr;
    spa_hook coreListener_{};
    spa_hook registryListener_{};
    pw_core_events coreEvents_{};
    pw_registry_events registryEvents_{};
    std::vector<PipeWireStream*> streams_;
    std::optional<std::string> failure_;
};

// A connection as its holders outside the module see it (openPipeWireRemote): every remote handed out
// is one of these, made here.
class SharedRemote final : public PipeWireRemote {
public:
    explicit SharedRemote(std::shared_ptr<PipeWireConnection> shared) : connection(std::move(shared)) {}
    std::shared_ptr<PipeWireConnection> connection;
};

// The session's own daemon, over one connection while any stream uses it.
std::shared_ptr<PipeWireConnection> daemonConnection(std::string* error) {
    static std::mutex mutex;
    static std::weak_ptr<PipeWireConnection> shared;
    std::lock_guard lock(mutex);
    if (auto existing = shared.lock()) return existing;
    auto connection = PipeWireConnection::open(-1, error);
    shared = connection;
    return connection;
}

class PipeWireStream final : public CaptureStream {
public:
    PipeWireStream(PipeWireSource source, CaptureHandlers handlers)
        : source_(std::move(source)),
          handlers_(std::move(handlers)),
          connection_(source_.remote ? static_cast<SharedRemote&>(*source_.remote).connection : nullptr) {
        source_.remote.reset();
    }
    ~PipeWireStream() override {
        stop();
        connection_.reset();
        if (source_.remoteFd >= 0) ::close(source_.remoteFd);
    }
    PipeWireStream(const PipeWireStream&) = delete;
    PipeWireStream& operator=(const PipeWireStream&) = delete;

    std::optional<std::string> start() override;
    void stop() override;

    // From the connection, on its loop thread.
    void end(std::string reason);
    void linkAppeared(std::uint32_t id, const spa_dict* props);
    void nodeRemoved(std::uint32_t id);

private:
    void teardown();
    static void onLinkInfo(void* data, const pw_link_info* info);
    static void onStateChanged(void* data, pw_stream_state old, pw_stream_state state, const char* error);
    static void onParamChanged(void* data, std::uint32_t id, const spa_pod* param);
    static void onProcess(void* data);

    PipeWireSource source_;
    CaptureHandlers handlers_;
    std::shared_ptr<PipeWireConnection> connection_;
    pw_stream* stream_ = nullptr;
    pw_proxy* link_ = nullptr;  // from the source to us, watched for a format nobody agreed on
    spa_hook linkListener_{};
    pw_link_events linkEvents_{};
    spa_hook streamListener_{};
    pw_stream_events streamEvents_{};
    // Of the agreed format; zero until then.
    std::int64_t width_ = 0;
    std::int64_t height_ = 0;
    bool alphaIsPadding_ = false;
    bool streaming_ = false;
    bool started_ = false;
    bool ended_ = false;  // stoppedWithError was called, or stop() began
};

std::shared_ptr<PipeWireConnection> PipeWireConnection::open(int fd, std::string* error) {
    const auto fail = [error](std::string reason) {
        if (error) *error = std::move(reason);
        return nullptr;
    };
    initPipeWireOnce();
    std::shared_ptr<PipeWireConnection> connection(new PipeWireConnection);
    connection->loop_ = pw_thread_loop_new("lumora-capture", nullptr);
    if (!connection->loop_) {
        if (fd >= 0) ::close(fd);
        return fail("cannot make a PipeWire loop");
    }
    connection->context_ = pw_context_new(pw_thread_loop_get_loop(connection->loop_), nullptr, 0);
    if (!connection->context_) {
        if (fd >= 0) ::close(fd);
        return fail("cannot make a PipeWire context");
    }
    if (pw_thread_loop_start(connection->loop_) < 0) {
        if (fd >= 0) ::close(fd);
        return fail("cannot start the PipeWire loop");
    }
    pw_thread_loop_lock(connection->loop_);
    auto* self = connection.get();
    self->core_ = fd >= 0 ? pw_context_connect_fd(self->context_, fd, nullptr, 0)
                          : pw_context_connect(self->context_, nullptr, 0);
    if (!self->core_) {
        const std::string reason = std::string("cannot connect to PipeWire: ") + std::strerror(errno);
        pw_thread_loop_unlock(self->loop_);
        return fail(reason);
    }
    self->coreEvents_.version = PW_VERSION_CORE_EVENTS;
    self->coreEvents_.error = &PipeWireConnection::onCoreError;
    pw_core_add_listener(self->core_, &self->coreListener_, &self->coreEvents_, self);
    // The node's removal is the one sign, whatever the session manager does with the link, that the
    // source went away.
    self->registry_ = pw_core_get_registry(self->core_, PW_VERSION_REGISTRY, 0);
    self->registryEvents_.version = PW_VERSION_REGISTRY_EVENTS;
    self->registryEvents_.global = &PipeWireConnection::onGlobal;
    self->registryEvents_.global_remove = &PipeWireConnection::onGlobalRemove;
    pw_registry_add_listener(self->registry_, &self->registryListener_, &self->registryEvents_, self);
    pw_thread_loop_unlock(self->loop_);
    return connection;
}

// Ends the loop thread first, so nothing runs while the objects go.
PipeWireConnection::~PipeWireConnection() {
    if (loop_) pw_thread_loop_stop(loop_);
    if (registry_) {
        spa_hook_remove(&registryListener_);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
    }
    if (core_) {
        spa_hook_remove(&coreListener_);
        pw_core_disconnect(core_);
    }
    if (context_) pw_context_destroy(context_);
    if (loop_) pw_thread_loop_destroy(loop_);
}

void PipeWireConnection::onCoreError(void* data, std::uint32_t id, int, int res, const char* message) {
    auto* self = static_cast<PipeWireConnection*>(data);
    if (id != PW_ID_CORE && res != -EPIPE) return;  // an object's own error; the stream's state says it
    // A message about an object one stream let go of meanwhile (a link of a source that went away) is
    // no failure of the connection that the other streams share.
    if (res == -ENOENT) return;
    if (self->failure_) return;
    self->failure_ = std::string("the PipeWire connection failed: ") + (message ? message : std::strerror(-res));
    const auto streams = self->streams_;
    for (auto* stream : streams) stream->end(*self->failure_);
}

void PipeWireConnection::onGlobal(void* data, std::uint32_t id, std::uint32_t, const char* type, std::uint32_t,
                                  const spa_dict* props) {
    auto* self = static_cast<PipeWireConnection*>(data);
    if (!props || std::strcmp(type, PW_TYPE_INTERFACE_Link) != 0) return;
    const auto streams = self->streams_;
    for (auto* stream : streams) stream->linkAppeared(id, props);
}

void PipeWireConnection::onGlobalRemove(void* data, std::uint32_t id) {
    auto* self = static_cast<PipeWireConnection*>(data);
    const auto streams = self->streams_;
    for (auto* stream : streams) stream->nodeRemoved(id);
}

std::optional<std::string> PipeWireStream::start() {
    if (started_) return std::string("the stream was started already");
    started_ = true;
    if (!connection_) {
        std::string reason;
        const int fd = std::exchange(source_.remoteFd, -1);
        connection_ = fd >= 0 ? PipeWireConnection::open(fd, &reason) : daemonConnection(&reason);
        if (!connection_) return reason;
    }
    pw_thread_loop* loop = connection_->loop();
    pw_thread_loop_lock(loop);
    if (connection_->failure()) {
        const std::string reason = *connection_->failure();
        pw_thread_loop_unlock(loop);
        return reason;
    }
    stream_ = pw_stream_new(connection_->core(), source_.name.c_str(),
                            pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                              PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    if (!stream_) {
        const std::string reason = std::string("cannot make a PipeWire stream: ") + std::strerror(errno);
        pw_thread_loop_unlock(loop);
        return reason;
    }
    streamEvents_.version = PW_VERSION_STREAM_EVENTS;
    streamEvents_.state_changed = &PipeWireStream::onStateChanged;
    streamEvents_.param_changed = &PipeWireStream::onParamChanged;
    streamEvents_.process = &PipeWireStream::onProcess;
    pw_stream_add_listener(stream_, &streamListener_, &streamEvents_, this);
    connection_->add(this);
    std::array<std::uint8_t, 1024> storage{};
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage.data(), static_cast<std::uint32_t>(storage.size()));
    spa_pod_frame object{};
    spa_pod_builder_push_object(&builder, &object, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
    spa_pod_builder_add(&builder, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
                        SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), 0);
    spa_pod_builder_prop(&builder, SPA_FORMAT_VIDEO_format, 0);
    spa_pod_frame choice{};
    spa_pod_builder_push_choice(&builder, &choice, SPA_CHOICE_Enum, 0);
    spa_pod_builder_id(&builder, spaVideoFormat(kPipeWirePixelFormats[0].name));  // the default
    for (const auto& format : kPipeWirePixelFormats) spa_pod_builder_id(&builder, spaVideoFormat(format.name));
    spa_pod_builder_pop(&builder, &choice);
    if (source_.width > 0 && source_.height > 0) {
        const spa_rectangle size{static_cast<std::uint32_t>(source_.width),
                                 static_cast<std::uint32_t>(source_.height)};
        spa_pod_builder_add(&builder, SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size), 0);
    } else {
        const spa_rectangle preferred{1920, 1080};
        const spa_rectangle smallest{1, 1};
        const spa_rectangle largest{16384, 16384};
        spa_pod_builder_add(&builder, SPA_FORMAT_VIDEO_size,
                            SPA_POD_CHOICE_RANGE_Rectangle(&preferred, &smallest, &largest), 0);
    }
    const std::uint32_t fps = source_.maxFramesPerSecond > 0 ? source_.maxFramesPerSecond : 60;
    const spa_fraction variable{0, 1};
    const spa_fraction most{fps, 1};
    const spa_fraction least{1, 1};
    spa_pod_builder_add(&builder, SPA_FORMAT_VIDEO_framerate,
                        SPA_POD_CHOICE_RANGE_Fraction(&variable, &variable, &most), SPA_FORMAT_VIDEO_maxFramerate,
                        SPA_POD_CHOICE_RANGE_Fraction(&most, &least, &most), 0);
    const auto* format = static_cast<const spa_pod*>(spa_pod_builder_pop(&builder, &object));
    const spa_pod* params[] = {format};
    const int connected = pw_stream_connect(
        stream_, PW_DIRECTION_INPUT, source_.nodeId,
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                     PW_STREAM_FLAG_DONT_RECONNECT),
        params, 1);
    if (connected < 0) {
        teardown();
        pw_thread_loop_unlock(loop);
        return std::string("cannot connect to the PipeWire node ") + std::to_string(source_.nodeId) + ": " +
               std::strerror(-connected);
    }
    pw_thread_loop_unlock(loop);
    return std::nullopt;
}

void PipeWireStream::stop() {
    if (!connection_ || !stream_) return;
    pw_thread_loop_lock(connection_->loop());
    ended_ = true;
    pw_stream_disconnect(stream_);
    teardown();
    pw_thread_loop_unlock(connection_->loop());
}

// Under the loop's lock: once it is let go, no callback of this stream runs any more.
void PipeWireStream::teardown() {
    connection_->remove(this);
    if (stream_) {
        spa_hook_remove(&streamListener_);
        pw_stream_destroy(stream_);
        stream_ = nullptr;
    }
    if (link_) {
        spa_hook_remove(&linkListener_);
        pw_proxy_destroy(link_);
        link_ = nullptr;
    }
}

void PipeWireStream::end(std::string reason) {
    if (std::exchange(ended_, true)) return;
    if (stream_) pw_stream_set_active(stream_, false);
    if (handlers_.stoppedWithError) handlers_.stoppedWithError(reason);
}

// A link that cannot agree on a format says so only on itself: the stream just waits.
void PipeWireStream::linkAppeared(std::uint32_t id, const spa_dict* props) {
    if (!stream_) return;
    const char* output = spa_dict_lookup(props, PW_KEY_LINK_OUTPUT_NODE);
    const char* input = spa_dict_lookup(props, PW_KEY_LINK_INPUT_NODE);
    if (!output || !input || std::to_string(source_.nodeId) != output ||
        std::to_string(pw_stream_get_node_id(stream_)) != input) {
        return;
    }
    if (link_) {
        spa_hook_remove(&linkListener_);
        pw_proxy_destroy(link_);
    }
    link_ = static_cast<pw_proxy*>(
        pw_registry_bind(connection_->registry(), id, PW_TYPE_INTERFACE_Link, PW_VERSION_LINK, 0));
    if (!link_) return;
    linkEvents_.version = PW_VERSION_LINK_EVENTS;
    linkEvents_.info = &PipeWireStream::onLinkInfo;
    pw_proxy_add_object_listener(link_, &linkListener_, &linkEvents_, this);
}

void PipeWireStream::onLinkInfo(void* data, const pw_link_info* info) {
    auto* self = static_cast<PipeWireStream*>(data);
    if (info && info->state == PW_LINK_STATE_ERROR) {
        self->end(std::string("the PipeWire node's format was not agreed: ") +
                  (info->error ? info->error : "no reason given"));
    }
}

void PipeWireStream::nodeRemoved(std::uint32_t id) {
    if (id == source_.nodeId) end("the PipeWire node " + std::to_string(id) + " went away");
}

void PipeWireStream::onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char* error) {
    auto* self = static_cast<PipeWireStream*>(data);
    if (state == PW_STREAM_STATE_STREAMING) self->streaming_ = true;
    if (state == PW_STREAM_STATE_ERROR) {
        self->end(std::string("the PipeWire stream failed: ") + (error ? error : "no reason given"));
    } else if (state == PW_STREAM_STATE_UNCONNECTED && !self->ended_) {
        // A link that failed on the format may be taken away before its own error reaches us.
        self->end(self->width_ == 0 ? "the PipeWire stream was disconnected before a format was agreed"
                                    : "the PipeWire stream was disconnected");
    }
}

void PipeWireStream::onParamChanged(void* data, std::uint32_t id, const spa_pod* param) {
    auto* self = static_cast<PipeWireStream*>(data);
    if (id != SPA_PARAM_Format || !param) return;
    std::uint32_t mediaType = 0;
    std::uint32_t mediaSubtype = 0;
    spa_video_info_raw info{};
    if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 || mediaType != SPA_MEDIA_TYPE_video ||
        mediaSubtype != SPA_MEDIA_SUBTYPE_raw || spa_format_video_raw_parse(param, &info) < 0) {
        self->end("the PipeWire node offers no raw video");
        return;
    }
    const PipeWirePixelFormat* format = pixelFormatOf(info.format);
    if (!format || info.size.width == 0 || info.size.height == 0) {
        const char* name = spa_debug_type_find_short_name(spa_type_video_format, info.format);
        self->end(std::string("the PipeWire node offers the pixel format ") + (name ? name : "unknown") +
                  ", not BGRx or BGRA");
        return;
    }
    self->width_ = info.size.width;
    self->height_ = info.size.height;
    self->alphaIsPadding_ = format->alphaIsPadding;

    std::array<std::uint8_t, 1024> storage{};
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage.data(), static_cast<std::uint32_t>(storage.size()));
    // CPU memory only: the frames are copied into the consumer's buffer.
    const auto* buffers = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
        SPA_POD_CHOICE_RANGE_Int(4, 2, 8), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1), SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr))));
    const spa_pod* params[2] = {buffers, nullptr};
    std::uint32_t count = 1;
    if (self->source_.cursorMetadata) {
        // The place and a bitmap, which we never read. The sizes offered must hold the bitmap the
        // source sets aside: GNOME's casts ask one fixed size for a 384 x 384 pointer and attach no
        // metadata at all where the consumer's range does not reach it.
        const auto metaSize = [](int side) {
            return static_cast<int>(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap)) + side * side * 4;
        };
        params[count++] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
            SPA_POD_Id(SPA_META_Cursor), SPA_PARAM_META_size,
            SPA_POD_CHOICE_RANGE_Int(metaSize(384), metaSize(1), metaSize(kLargestPointerBitmap))));
    }
    pw_stream_update_params(self->stream_, params, count);
}

void PipeWireStream::onProcess(void* data) {
    auto* self = static_cast<PipeWireStream*>(data);
    // Only the newest of the buffers waiting is worth a copy.
    pw_buffer* newest = nullptr;
    while (pw_buffer* next = pw_stream_dequeue_buffer(self->stream_)) {
        if (newest) pw_stream_queue_buffer(self->stream_, newest);
        newest = next;
    }
    if (!newest) return;
    if (!self->ended_ && self->width_ > 0 && self->handlers_.frame) {
        CaptureFrame frame;
        frame.width = self->width_;
        frame.height = self->height_;
        frame.alphaIsPadding = self->alphaIsPadding_;
        spa_buffer* buffer = newest->buffer;
        if (self->source_.cursorMetadata) {
            const auto* cursor = static_cast<const spa_meta_cursor*>(
                spa_buffer_find_meta_data(buffer, SPA_META_Cursor, sizeof(spa_meta_cursor)));
            // An id of 0 carries no place.
            if (cursor && spa_meta_cursor_is_valid(cursor)) {
                frame.pointerKnown = true;
                frame.pointerX = cursor->position.x;
                frame.pointerY = cursor->position.y;
            }
        }
        if (buffer->n_datas > 0 && buffer->datas[0].data && buffer->datas[0].chunk) {
            const spa_data& plane = buffer->datas[0];
            const spa_chunk& chunk = *plane.chunk;
            const std::int64_t rowBytes = frame.width * 4;
            const std::int64_t stride = chunk.stride > 0 ? chunk.stride : rowBytes;
            // The producer's numbers are checked against the mapping before a byte is read.
            const std::int64_t needed = stride * (frame.height - 1) + rowBytes;
            const bool fits = stride >= rowBytes && chunk.offset <= plane.maxsize &&
                              needed <= static_cast<std::int64_t>(plane.maxsize - chunk.offset);
            if (chunk.size > 0 && (chunk.flags & SPA_CHUNK_FLAG_CORRUPTED) == 0 && fits) {
                frame.stride = stride;
                frame.pixels = static_cast<const std::uint8_t*>(plane.data) + chunk.offset;
            }
        }
        self->handlers_.frame(frame);
    }
    pw_stream_queue_buffer(self->stream_, newest);
}

}  // namespace
}  // namespace lumora::platform

extern "C" lumora::platform::PipeWireRemote* lumoraPipeWireModuleOpenRemote(int fd, std::string* error) {
    auto connection = lumora::platform::PipeWireConnection::open(fd, error);
    if (!connection) return nullptr;
    // The caller's own holder; the shared owner made here goes with it.
    return new lumora::platform::SharedRemote(std::move(connection));
}

extern "C" lumora::platform::CaptureStream* lumoraPipeWireModuleCreateStream(
    lumora::platform::PipeWireSource* source, lumora::platform::CaptureHandlers* handlers, std::string* error) {
    if (!source || !handlers) {
        if (error) *error = "no source or handlers";
        return nullptr;
    }
    return new lumora::platform::PipeWireStream(std::move(*source), std::move(*handlers));
}
