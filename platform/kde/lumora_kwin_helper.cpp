// lumora-kwin-helper: what KWin lets only a program named in a desktop entry do (X-KDE-Wayland-Interfaces),
// done for the glasses' services, whose host is not ours and has no entry. The package installs the
// entry naming this program; it runs as a child of the service that needs it.
//   pointer <x> <y>            moves KWin's pointer there (fake input) and exits
//   stream-virtual <name> <w> <h>
//                              makes a virtual output of that logical size and casts it (screen cast)
//   stream-output <name>       casts the output of that name
// A cast prints "node <n>" (its PipeWire node) once KWin made it and lives until its standard input
// ends (its parent closed it, or ended), then closes the cast, which takes a virtual output away.
// Every failure is one line on standard error and exit status 1.
#include <linux/input-event-codes.h>
#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <optional>
#include <string>

#include "fake-input-client-protocol.h"
#include "zkde-screencast-unstable-v1-client-protocol.h"

namespace {

// The pointer drawn into the cast's pictures, as a screen of the desktop shows it.
constexpr std::uint32_t kPointerEmbedded = 2;

struct Output {
    wl_output* proxy = nullptr;
    std::string name;
};

struct Session {
    wl_display* display = nullptr;
    org_kde_kwin_fake_input* input = nullptr;
    zkde_screencast_unstable_v1* screencast = nullptr;
    std::list<Output> outputs;
    // The cast's answer.
    std::optional<std::uint32_t> node;
    std::optional<std::string> failure;
    bool closed = false;
};

void outputGeometry(void*, wl_output*, int, int, int, int, int, const char*, const char*, int) {}
void outputMode(void*, wl_output*, std::uint32_t, int, int, int) {}
void outputDone(void*, wl_output*) {}
void outputScale(void*, wl_output*, int) {}
void outputName(void* data, wl_output*, const char* name) {
    static_cast<Output*>(data)->name = name ? name : "";
}
void outputDescription(void*, wl_output*, const char*) {}
const wl_output_listener kOutputListener = {outputGeometry, outputMode, outputDone,
                                            outputScale,    outputName, outputDescription};

void announced(void* data, wl_registry* registry, std::uint32_t global, const char* interface,
               std::uint32_t version) {
    auto& session = *static_cast<Session*>(data);
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4 &&
        !session.input) {
        // Absolute motion since version 3, the pointer's frame since 4.
        session.input = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, global, &org_kde_kwin_fake_input_interface, 4));
    } else if (std::strcmp(interface, zkde_screencast_unstable_v1_interface.name) == 0 && version >= 2 &&
               !session.screencast) {
        // Virtual outputs since version 2.
        session.screencast = static_cast<zkde_screencast_unstable_v1*>(
            wl_registry_bind(registry, global, &zkde_screencast_unstable_v1_interface, 2));
    } else if (std::strcmp(interface, wl_output_interface.name) == 0 && version >= 4) {
        // Outputs name themselves since version 4.
        auto& output = session.outputs.emplace_back();
        output.proxy = static_cast<wl_output*>(wl_registry_bind(registry, global, &wl_output_interface, 4));
        wl_output_add_listener(output.proxy, &kOutputListener, &output);
    }
}
void withdrawn(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener = {announced, withdrawn};

void streamClosed(void* data, zkde_screencast_stream_unstable_v1*) {
    static_cast<Session*>(data)->closed = true;
}
void streamCreated(void* data, zkde_screencast_stream_unstable_v1*, std::uint32_t node) {
    static_cast<Session*>(data)->node = node;
}
void streamFailed(void* data, zkde_screencast_stream_unstable_v1*, const char* error) {
    static_cast<Session*>(data)->failure = error ? error : "no reason given";
}
const zkde_screencast_stream_unstable_v1_listener kStreamListener = {streamClosed, streamCreated,
                                                                     streamFailed};

int fail(const std::string& line) {
    std::fprintf(stderr, "lumora-kwin-helper: %s\n", line.c_str());
    return 1;
}

std::optional<int> number(const char* text) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < -1000000 || value > 1000000) return std::nullopt;
    return int(value);
}

int movePointer(Session& session, int x, int y) {
    if (!session.input)
        return fail("KWin does not let this program move the pointer (fake input is not offered to it)");
    org_kde_kwin_fake_input_authenticate(session.input, "Lumora Center", "moves the pointer for the glasses");
    org_kde_kwin_fake_input_pointer_motion_absolute(session.input, wl_fixed_from_int(x),
                                                    wl_fixed_from_int(y));
    if (wl_display_roundtrip(session.display) < 0) return fail("KWin ended the connection");
    return 0;
}

// Waits for KWin's answer, tells the node, then keeps the cast until standard input ends.
int keepCast(Session& session, zkde_screencast_stream_unstable_v1* stream) {
    zkde_screencast_stream_unstable_v1_add_listener(stream, &kStreamListener, &session);
    while (!session.node && !session.failure && !session.closed) {
        if (wl_display_dispatch(session.display) < 0) return fail("KWin ended the connection");
    }
    if (session.failure) return fail("KWin did not cast: " + *session.failure);
    if (session.closed) return fail("KWin closed the cast at once");
    std::printf("node %u\n", *session.node);
    std::fflush(stdout);
    const int waylandFd = wl_display_get_fd(session.display);
    for (;;) {
        wl_display_flush(session.display);
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {waylandFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[0].revents) {
            char byte[64];
            if (::read(STDIN_FILENO, byte, sizeof byte) <= 0) break;
        }
        if (fds[1].revents) {
            if (wl_display_dispatch(session.display) < 0) return fail("KWin ended the connection");
            if (session.closed) return fail("KWin closed the cast");
        }
    }
    zkde_screencast_stream_unstable_v1_close(stream);
    wl_display_roundtrip(session.display);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
        std::printf(
            "usage: lumora-kwin-helper pointer <x> <y> | stream-virtual <name> <width> <height> |\n"
            "       stream-output <name>\n"
            "Moves KWin's pointer, or casts a new virtual output or an output of KWin's and prints its\n"
            "PipeWire node (\"node <n>\"), keeping the cast until standard input ends. KWin allows it\n"
            "to the program its desktop entry names.\n");
        return argc < 2 ? 1 : 0;
    }
    // A cast never outlives the process that asked for it: its end closes our standard input.
    Session session;
    session.display = wl_display_connect(nullptr);
    if (!session.display) return fail("no Wayland compositor answers");
    auto* registry = wl_display_get_registry(session.display);
    wl_registry_add_listener(registry, &kRegistryListener, &session);
    // The globals, then the outputs' names.
    if (wl_display_roundtrip(session.display) < 0 || wl_display_roundtrip(session.display) < 0) {
        return fail("the Wayland compositor ended the connection");
    }
    const std::string command = argv[1];
    if (command == "pointer" && argc == 4) {
        const auto x = number(argv[2]), y = number(argv[3]);
        if (!x || !y) return fail("no place in \"" + std::string(argv[2]) + " " + argv[3] + "\"");
        return movePointer(session, *x, *y);
    }
    if ((command == "stream-virtual" && argc == 5) || (command == "stream-output" && argc == 3)) {
        if (!session.screencast)
            return fail(
                "KWin does not let this program cast the screen (its screen cast is not offered to it)");
        zkde_screencast_stream_unstable_v1* stream = nullptr;
        if (command == "stream-virtual") {
            const auto width = number(argv[3]), height = number(argv[4]);
            if (!width || !height || *width <= 0 || *height <= 0)
                return fail("no size in \"" + std::string(argv[3]) + "x" + argv[4] + "\"");
            stream = zkde_screencast_unstable_v1_stream_virtual_output(
                session.screencast, argv[2], *width, *height, wl_fixed_from_int(1), kPointerEmbedded);
        } else {
            for (const auto& output : session.outputs) {
                if (output.name == argv[2]) {
                    stream = zkde_screencast_unstable_v1_stream_output(session.screencast, output.proxy,
                                                                       kPointerEmbedded);
                }
            }
            if (!stream) return fail("KWin has no output " + std::string(argv[2]));
        }
        return keepCast(session, stream);
    }
    return fail("unknown command; see --help");
}
