#pragma once

// An X server of a test's own: Xvfb on a free display number it picks itself (-displayfd), ended with
// the fixture; the programs that play the user against it (xdotool), and those that run beside it (a
// window manager, other programs' windows), ended before it. Only this process and its children get in.
#include <signal.h>
#include <sys/random.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lumora::testing {

class XTestServer {
public:
    // `screen` is Xvfb's WIDTHxHEIGHTxDEPTH; `options` go to Xvfb as well (e.g. "-extension" "MIT-SHM").
    explicit XTestServer(const std::string& screen = "1920x1080x24", std::vector<std::string> options = {}) {
        const std::string& cookies = authority();
        int fds[2];
        if (cookies.empty() || ::pipe(fds) != 0) return;
        // Built before the fork: the child of a threaded test allocates nothing.
        std::vector<std::string> argv = {"Xvfb",      "-displayfd", std::to_string(fds[1]),
                                         "-screen",   "0",          screen,
                                         "-nolisten", "tcp",        "-noreset",
                                         "-auth",     cookies};
        argv.insert(argv.end(), options.begin(), options.end());
        std::vector<char*> args;
        for (auto& arg : argv) args.push_back(arg.data());
        args.push_back(nullptr);
        xvfb_ = ::fork();
        if (xvfb_ == 0) {
            ::close(fds[0]);
            ::unsetenv("LD_PRELOAD");  // an emulation of this test's devices is not the server's
            ::setpgid(0, 0);
            execvp("Xvfb", args.data());
            _exit(127);
        }
        ::close(fds[1]);
        // The number arrives once the server accepts clients; the pipe closes without one if it fails.
        const std::string number = displayNumberFrom(fds[0]);
        if (number.empty()) return;
        // Named is not yet reachable for every client on a loaded machine: the display counts as up once
        // a connection to it succeeds, so no program the test starts later finds nothing there.
        const std::string display = ":" + number;
        if (waitFor([&display] { return acceptsClients(display); }, std::chrono::seconds(30)))
            display_ = display;
    }
    ~XTestServer() {
        for (auto child = children_.rbegin(); child != children_.rend(); ++child) endChild(*child);
        if (xvfb_ > 0) {
            ::kill(xvfb_, SIGTERM);
            int status = 0;
            ::waitpid(xvfb_, &status, 0);
        }
        if (!windowManagerHome_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(windowManagerHome_, ignored);
        }
    }
    XTestServer(const XTestServer&) = delete;
    XTestServer& operator=(const XTestServer&) = delete;

    // ":N", empty when the server did not start.
    const std::string& display() const { return display_; }

    // Runs a program against this server and waits for it; its exit status, or -1. With `output`, the
    // program's standard output is kept there.
    int run(const std::vector<std::string>& argv, std::string* output = nullptr) const {
        return runOn(display_, argv, output);
    }
    // The same against any server of the tests' own, named by its display.
    static int runOn(const std::string& display, const std::vector<std::string>& argv,
                     std::string* output = nullptr) {
        int fds[2] = {-1, -1};
        if (output && ::pipe(fds) != 0) return -1;
        const pid_t child = ::fork();
        if (child == 0) {
            if (output) {
                ::dup2(fds[1], STDOUT_FILENO);
                ::close(fds[0]);
                ::close(fds[1]);
            }
            ::setenv("DISPLAY", display.c_str(), 1);
            ::unsetenv("LD_PRELOAD");
            std::vector<char*> args;
            for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        if (output) {
            ::close(fds[1]);
            output->clear();
            char buffer[4096];
            ssize_t got = 0;
            while ((got = ::read(fds[0], buffer, sizeof buffer)) > 0)
                output->append(buffer, std::size_t(got));
            ::close(fds[0]);
        }
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // xdotool with these arguments (it plays the user through XTest).
    int xdotool(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), "xdotool");
        return run(arguments);
    }

    // Starts a program against this server that runs beside the test, ended with the server; with
    // `firstLine`, waits for the first line it prints (empty when it ends without one). With `home`,
    // the program's HOME (where it may write its own files).
    pid_t start(const std::vector<std::string>& argv, std::string* firstLine = nullptr,
                const std::string& home = {}) {
        int fds[2] = {-1, -1};
        if (firstLine && ::pipe(fds) != 0) return -1;
        const pid_t child = ::fork();
        if (child == 0) {
            ::setenv("DISPLAY", display_.c_str(), 1);
            ::unsetenv("LD_PRELOAD");
            if (!home.empty()) ::setenv("HOME", home.c_str(), 1);
            if (firstLine) {
                ::dup2(fds[1], 1);
                ::close(fds[0]);
                ::close(fds[1]);
            }
            std::vector<char*> args;
            for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        if (child > 0) children_.push_back(child);
        if (firstLine) {
            ::close(fds[1]);
            firstLine->clear();
            char c;
            while (child > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') *firstLine += c;
            ::close(fds[0]);
        }
        return child;
    }
    // Ends a program that start() began.
    void end(pid_t child) {
        for (auto it = children_.begin(); it != children_.end(); ++it) {
            if (*it != child) continue;
            endChild(child);
            children_.erase(it);
            return;
        }
    }

    // The window managers the desktop tests run under.
    enum class WindowManager { openbox, icewm, fluxbox };
    static const char* nameOf(WindowManager manager) {
        switch (manager) {
            case WindowManager::icewm:
                return "icewm";
            case WindowManager::fluxbox:
                return "fluxbox";
            case WindowManager::openbox:
                break;
        }
        return "openbox";
    }

    // Starts a window manager (ending the one this server runs, if any) and waits until it handles
    // requests. icewm and fluxbox run without their own panels (unless `ownPanel`), so that the only
    // docks are the test's, from a home folder of the server's own, where they write their files.
    bool startWindowManager(WindowManager manager = WindowManager::openbox, bool ownPanel = false) {
        if (windowManager_ > 0) {
            end(windowManager_);
            windowManager_ = -1;
            // Gone once its check window is: the next one is then the only one to name itself.
            if (!waitFor([this] { return !windowManagerNamesItself(); }, std::chrono::seconds(20)))
                return false;
        }
        if (manager == WindowManager::openbox) {
            // openbox names itself on the root before it handles requests, and a window mapped in
            // between may wait unmanaged until the next event reaches it: it runs the command given to
            // it once its start-up is over, which marks the root window.
            run({"xprop", "-root", "-remove", "LUMORA_TEST_WM_READY"});
            windowManager_ = start({"openbox", "--sm-disable", "--startup",
                                    "xprop -root -f LUMORA_TEST_WM_READY 8s -set LUMORA_TEST_WM_READY 1"});
            return windowManager_ > 0 && waitFor([this] { return rootHasProperty("LUMORA_TEST_WM_READY"); },
                                                 std::chrono::seconds(60));
        }
        if (windowManagerHome_.empty()) {
            char folder[] = "/tmp/lumora-wm-XXXXXX";
            if (::mkdtemp(folder) == nullptr) return false;
            windowManagerHome_ = folder;
        }
        const std::string configuration = windowManagerHome_ + "/" + nameOf(manager) + ".conf";
        if (std::FILE* file = std::fopen(configuration.c_str(), "w")) {
            if (!ownPanel) {
                std::fputs(manager == WindowManager::icewm ? "ShowTaskBar=0\n"
                                                           : "session.screen0.toolbar.visible: false\n",
                           file);
            }
            std::fclose(file);
        } else {
            return false;
        }
        windowManager_ = manager == WindowManager::icewm
                             ? start({"icewm", "--config=" + configuration}, nullptr, windowManagerHome_)
                             : start({"fluxbox", "-rc", configuration}, nullptr, windowManagerHome_);
        // Named on the root, then (icewm) answering a request of a client's, as it does once it handles
        // events; fluxbox answers none without a window of its own, which a test waits to be managed.
        return windowManager_ > 0 &&
               waitFor([this] { return windowManagerNamesItself(); }, std::chrono::seconds(60)) &&
               (manager == WindowManager::fluxbox || windowManagerCaughtUp(std::chrono::seconds(60)));
    }

    // Asks `done` again every few milliseconds until it holds or `bound` has passed: a poll of the
    // server for what the test waits for, never a fixed wait.
    static bool waitFor(const std::function<bool()>& done,
                        std::chrono::milliseconds bound = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // The display number an X server started with -displayfd writes to `fd` (closed here); empty when the
    // pipe closes without one.
    static std::string displayNumberFrom(int fd) {
        std::string number;
        char c;
        while (::read(fd, &c, 1) == 1 && c != '\n') number += c;
        ::close(fd);
        return number;
    }

    static bool acceptsClients(const std::string& display) {
        xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
        const bool connected = !xcb_connection_has_error(c);
        xcb_disconnect(c);
        return connected;
    }

    bool rootHasProperty(const char* name) const {
        xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
        bool present = false;
        if (!xcb_connection_has_error(c)) {
            const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
            auto* atom = xcb_intern_atom_reply(
                c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
            if (atom && atom->atom != XCB_ATOM_NONE) {
                auto* reply = xcb_get_property_reply(
                    c, xcb_get_property(c, 0, root, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1), nullptr);
                present = reply && reply->type != XCB_ATOM_NONE;
                std::free(reply);
            }
            std::free(atom);
        }
        xcb_disconnect(c);
        return present;
    }

    // A window's outer frame as the server has it: the window's ancestor among the root's children
    // (the window manager's frame, or the window itself when unmanaged), in root coordinates.
    struct Frame {
        int x = 0, y = 0, width = 0, height = 0;
        friend bool operator==(const Frame&, const Frame&) = default;
    };
    std::optional<Frame> outerFrame(std::uint32_t window) const {
        xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
        std::optional<Frame> frame;
        xcb_window_t current = window;
        while (!xcb_connection_has_error(c)) {
            auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, current), nullptr);
            if (!tree) break;
            const bool top = tree->parent == tree->root;
            const xcb_window_t parent = tree->parent;
            std::free(tree);
            if (!top) {
                current = parent;
                continue;
            }
            if (auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, current), nullptr)) {
                frame = Frame{g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width};
                std::free(g);
            }
            break;
        }
        xcb_disconnect(c);
        return frame;
    }

    // Whether the root names a window manager's check window that is still there (EWMH's
    // _NET_SUPPORTING_WM_CHECK).
    bool windowManagerNamesItself() const {
        xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
        bool named = false;
        if (!xcb_connection_has_error(c)) {
            const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
            const char* name = "_NET_SUPPORTING_WM_CHECK";
            auto* atom = xcb_intern_atom_reply(
                c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
            if (atom && atom->atom != XCB_ATOM_NONE) {
                auto* reply = xcb_get_property_reply(
                    c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
                if (reply && xcb_get_property_value_length(reply) == 4) {
                    const xcb_window_t check =
                        *static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
                    auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, check), nullptr);
                    named = geometry != nullptr;
                    std::free(geometry);
                }
                std::free(reply);
            }
            std::free(atom);
        }
        xcb_disconnect(c);
        return named;
    }

    // A window as xwininfo reports it, its border included, in root coordinates.
    std::optional<Frame> xwininfo(std::uint32_t window) const {
        std::string output;
        if (run({"xwininfo", "-id", std::to_string(window)}, &output) != 0) return std::nullopt;
        const auto field = [&output](const char* name) -> std::optional<int> {
            const auto at = output.find(name);
            if (at == std::string::npos) return std::nullopt;
            return std::atoi(output.c_str() + at + std::strlen(name));
        };
        // The corner is the outer one, the size the inner one: the border counts twice.
        const auto x = field("Absolute upper-left X:"), y = field("Absolute upper-left Y:");
        const auto width = field("Width:"), height = field("Height:"), border = field("Border width:");
        if (!x || !y || !width || !height || !border) return std::nullopt;
        return Frame{*x, *y, *width + 2 * *border, *height + 2 * *border};
    }

    // The window's ancestor among the root's children: the window manager's frame of a client, or
    // the window itself when it is unmanaged. Nothing when it is gone.
    std::optional<std::uint32_t> topLevelOf(std::uint32_t window) const {
        xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
        std::optional<std::uint32_t> top;
        xcb_window_t current = window;
        while (!xcb_connection_has_error(c)) {
            auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, current), nullptr);
            if (!tree) break;
            const bool atRoot = tree->parent == tree->root;
            const xcb_window_t parent = tree->parent;
            std::free(tree);
            if (atRoot) {
                top = current;
                break;
            }
            current = parent;
        }
        xcb_disconnect(c);
        return top;
    }

    // The screen's pixels in `area` as the server shows them, 0xRRGGBB row by row; empty when the
    // server does not answer. For a screen of depth 24.
    std::vector<std::uint32_t> pixels(const Frame& area) const {
        std::vector<std::uint32_t> pixels;
        xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
        if (!xcb_connection_has_error(c)) {
            const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
            auto* image = xcb_get_image_reply(
                c,
                xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, static_cast<std::int16_t>(area.x),
                              static_cast<std::int16_t>(area.y), static_cast<std::uint16_t>(area.width),
                              static_cast<std::uint16_t>(area.height), ~0u),
                nullptr);
            const std::size_t count = std::size_t(area.width) * std::size_t(area.height);
            if (image && image->depth == 24 && std::size_t(xcb_get_image_data_length(image)) >= 4 * count) {
                const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image));
                pixels.reserve(count);
                for (std::size_t i = 0; i < count; ++i) pixels.push_back(data[i] & 0xFFFFFFu);
            }
            std::free(image);
        }
        xcb_disconnect(c);
        return pixels;
    }

    // Returns once the window manager has handled every event the server sent it before this call (the
    // pointer's moves among them, on which it moves a dragged window): it is asked something it reads
    // after them and answers. With `managed`, a window it manages, that is a configure request of the
    // window that changes nothing, which a window manager answers with a synthetic ConfigureNotify
    // (every one tried does, fluxbox included); without, the frame extents of a window of this call's
    // own (openbox and icewm answer, fluxbox does not). False when it has not answered within `bound`.
    // A wait for the window manager to catch up that no quiet period on a loaded machine can stand for.
    bool windowManagerCaughtUp(std::chrono::milliseconds bound = std::chrono::seconds(20),
                               std::uint32_t managed = 0) const {
        xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
        bool answered = false;
        if (!xcb_connection_has_error(c)) {
            const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
            const auto atom = [c](const char* name) {
                auto* reply = xcb_intern_atom_reply(
                    c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
                const xcb_atom_t value = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
                std::free(reply);
                return value;
            };
            const xcb_atom_t extents = atom("_NET_FRAME_EXTENTS");
            xcb_window_t window = managed;
            if (managed != 0) {
                const std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
                xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &events);
                xcb_configure_window(c, window, 0, nullptr);
            } else {
                window = xcb_generate_id(c);
                const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
                xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                                  XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                                  &events);
                xcb_client_message_event_t request{};
                request.response_type = XCB_CLIENT_MESSAGE;
                request.format = 32;
                request.window = window;
                request.type = atom("_NET_REQUEST_FRAME_EXTENTS");
                xcb_send_event(c, 0, screen->root,
                               XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                               reinterpret_cast<const char*>(&request));
            }
            xcb_flush(c);
            answered = waitFor(
                [&] {
                    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
                        const auto& property = *reinterpret_cast<const xcb_property_notify_event_t*>(event);
                        const std::uint8_t type = event->response_type & 0x7F;
                        const bool synthetic = (event->response_type & 0x80) != 0;
                        if (managed == 0 && type == XCB_PROPERTY_NOTIFY && property.atom == extents)
                            answered = true;
                        if (managed != 0 && type == XCB_CONFIGURE_NOTIFY && synthetic) answered = true;
                        std::free(event);
                    }
                    return answered;
                },
                bound);
        }
        xcb_disconnect(c);
        return answered;
    }

    // The ICCCM state of a client window (WM_STATE: 1 normal, 3 iconic), or none while it has none.
    std::optional<std::uint32_t> wmState(std::uint32_t window) const {
        xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
        std::optional<std::uint32_t> state;
        if (!xcb_connection_has_error(c)) {
            auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, 8, "WM_STATE"), nullptr);
            if (atom && atom->atom != XCB_ATOM_NONE) {
                auto* reply = xcb_get_property_reply(
                    c, xcb_get_property(c, 0, window, atom->atom, atom->atom, 0, 2), nullptr);
                if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4) {
                    state = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
                }
                std::free(reply);
            }
            std::free(atom);
        }
        xcb_disconnect(c);
        return state;
    }

    // The window the window manager names active (_NET_ACTIVE_WINDOW), or none.
    std::optional<std::uint32_t> activeWindow() const {
        xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
        std::optional<std::uint32_t> active;
        if (!xcb_connection_has_error(c)) {
            const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
            auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, 18, "_NET_ACTIVE_WINDOW"), nullptr);
            if (atom && atom->atom != XCB_ATOM_NONE) {
                auto* reply = xcb_get_property_reply(
                    c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
                if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4) {
                    const auto window = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
                    if (window != XCB_WINDOW_NONE) active = window;
                }
                std::free(reply);
            }
            std::free(atom);
        }
        xcb_disconnect(c);
        return active;
    }

    // Activates a window as a pager would and waits until the window manager names it active. Not
    // xdotool's --sync: it gives up at once, reporting success, while the root has no active window
    // yet, as on a server where nothing was ever focused.
    bool activate(std::uint32_t window) const {
        return xdotool({"windowactivate", std::to_string(window)}) == 0 &&
               waitFor([&] { return activeWindow() == window; });
    }

    // Whether the window manager has taken the window in: reparented into a frame of its own. Until
    // then it ignores requests about the window (an activation, a close), whatever the window's state.
    bool managed(std::uint32_t window) const {
        xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
        bool framed = false;
        if (!xcb_connection_has_error(c)) {
            if (auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr)) {
                framed = tree->parent != tree->root;
                std::free(tree);
            }
        }
        xcb_disconnect(c);
        return framed;
    }

    // The file of the one cookie every server of this process asks for, named by XAUTHORITY for the
    // process and its children; empty when it cannot be written. A server's abstract socket is open to
    // every process in its network namespace, those of other containers that share it too: without
    // the cookie, a program elsewhere that names the same display number (an `Xvfb :1` whose own
    // socket came second, a client that outlived its server) draws on this test's screen.
    static const std::string& authority() {
        // Removed when the process ends.
        static const struct File {
            std::string path = writeAuthority();
            ~File() {
                if (!path.empty()) ::unlink(path.c_str());
            }
        } file;
        return file.path;
    }

private:
    static std::string writeAuthority() {
        unsigned char cookie[16];
        if (::getrandom(cookie, sizeof cookie, 0) != static_cast<ssize_t>(sizeof cookie)) return {};
        char path[] = "/tmp/lumora-xauth-XXXXXX";
        const int fd = ::mkstemp(path);
        if (fd < 0) return {};
        // One entry for any address and any display number (libXau's FamilyWild, the other fields
        // empty): each field is a big-endian length followed by its bytes.
        std::string entry = "\xFF\xFF";
        const auto field = [&entry](const void* data, std::size_t length) {
            entry += static_cast<char>(length >> 8);
            entry += static_cast<char>(length & 0xFF);
            entry.append(static_cast<const char*>(data), length);
        };
        field("", 0);  // address
        field("", 0);  // display number
        field("MIT-MAGIC-COOKIE-1", 18);
        field(cookie, sizeof cookie);
        const bool written = ::write(fd, entry.data(), entry.size()) == static_cast<ssize_t>(entry.size());
        ::close(fd);
        if (!written) {
            ::unlink(path);
            return {};
        }
        ::setenv("XAUTHORITY", path, 1);
        return path;
    }

    // Asks the child to end and reaps it; one that has not ended within 10 s (fluxbox, once the
    // test's own connections are gone, may not) is killed.
    static void endChild(pid_t child) {
        ::kill(child, SIGTERM);
        int status = 0;
        if (!waitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, std::chrono::seconds(10))) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
    }

    std::vector<pid_t> children_;
    pid_t xvfb_ = -1;
    pid_t windowManager_ = -1;
    std::string windowManagerHome_;  // icewm's and fluxbox's home, made on first use
    std::string display_;
};

}  // namespace lumora::testing
