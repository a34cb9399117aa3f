#pragma once

// Frames of one PipeWire video node (a screen cast of the desktop's), read by a module of its own,
// libLumoraPipeWire.so beside the platform library, opened on the first stream: a program that never
// captures loads no libpipewire.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "lumora/platform/screen_capture.h"

namespace lumora::platform {

// One connection to a PipeWire remote, shared by every stream taken from it: its one loop thread runs
// every stream's handlers. A portal's remote is one client of the daemon, so a second connection over a
// copy of its socket would corrupt the first; each stream that ends or fails ends alone, and the
// connection ends with its last holder. Thread-safe.
class PipeWireRemote {
public:
    virtual ~PipeWireRemote() = default;
};

// Where a stream's frames come from.
struct PipeWireSource {
    // The connection to read over (openPipeWireRemote); where none is given, remoteFd below.
    std::shared_ptr<PipeWireRemote> remote;
    // Without `remote`: a connected socket to the PipeWire remote (the portal's OpenPipeWireRemote
    // hands one out), which the stream takes over and closes as a connection of its own; -1 for the
    // session's own daemon (PIPEWIRE_REMOTE, else $XDG_RUNTIME_DIR/pipewire-0), over the one connection
    // to it that the process's streams share.
    int remoteFd = -1;
    // The node to read (a screen cast's PipeWire node id).
    std::uint32_t nodeId = 0;
    // The size asked for, which a source of any size (a virtual monitor) takes as its own; 0 by 0 takes
    // whatever size the source offers.
    std::int64_t width = 0;
    std::int64_t height = 0;
    // The frame rate asked for at most, frames per second.
    std::uint32_t maxFramesPerSecond = 60;
    // Asks the source for its cursor metadata: frames then tell where the pointer is on the source.
    bool cursorMetadata = false;
    // The stream's name in the PipeWire graph.
    std::string name = "Lumora capture";
};

// The pixel formats a stream takes, in the order it offers them: 32-bit pixels, blue first. One table
// for the offer and the reading of the chosen format.
struct PipeWirePixelFormat {
    std::string_view name;  // PipeWire's name, e.g. "BGRx"
    bool alphaIsPadding;    // the fourth byte is padding: the consumer's copy makes it opaque
};
inline constexpr PipeWirePixelFormat kPipeWirePixelFormats[] = {
    {"BGRx", true},
    {"BGRA", false},
};

// A connection over `remoteFd` (taken over and closed with the connection; -1 for the session's own
// daemon), made now; nothing, with the reason in *error, when the module cannot be opened or the remote
// does not answer.
std::shared_ptr<PipeWireRemote> openPipeWireRemote(int remoteFd, std::string* error);

// A stream of `source`'s frames, not started yet. start() connects to the remote and the node and
// answers once the connection is made or refused; the format is agreed afterwards. Frames go to
// `handlers.frame` on the stream's own thread with their stride (rows as the source lays them out),
// `alphaIsPadding` for BGRx, and `pixels` null for a buffer that carries no picture (a cursor move
// alone). A stream whose format cannot be agreed (the source offers neither format), whose node goes
// away or whose remote fails ends with `handlers.stoppedWithError` and the reason, once.
// Nothing, with the reason in *error, when the module cannot be opened.
std::unique_ptr<CaptureStream> makePipeWireStream(PipeWireSource source, CaptureHandlers handlers,
                                                  std::string* error);
// With the module at `modulePath` instead of the one beside the platform library.
std::unique_ptr<CaptureStream> makePipeWireStream(PipeWireSource source, CaptureHandlers handlers,
                                                  std::string* error, const std::filesystem::path& modulePath);

}  // namespace lumora::platform
