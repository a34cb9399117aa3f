/*
 * Talks to our GNOME Shell extension over the session bus: tells where it stands, enables it, and
 * has it move and measure windows. ShellHostWindows makes blocking calls by process id;
 * ShellHostWindowManager puts a lock and one fixed process in front of it. GnomeShellWindows also
 * listens: open exports an object for the Shell's reports, which go to moves_, and returns the
 * client only once the extension has answered. Its window commands pass through ask, which checks
 * the numbers and sends without waiting, while call waits for the result.
 */
#include "lumora/platform/gnome/gnome_shell_windows.h"

#include <sdbus-c++/sdbus-c++.h>

#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "lumora/platform/dbus/session_bus_connection.h"

namespace lumora::platform {
namespace {

// The Shell answers from its main loop; a Shell that does not within this is treated as gone.
constexpr std::chrono::microseconds kShellTimeout = std::chrono::seconds(3);

// Needed beside the range checks: every ordering comparison with NaN is false, so NaN would pass a
// test such as value > 1e6.
bool finiteNumber(double value) { return std::isfinite(value); }

// Compares the part before the first dot as a whole: "46.2" gives "46", and "47", having no dot,
// stays "47". A "4" would not match "46".
bool supportedShell(const std::string& version) {
    const std::string major = version.substr(0, version.find('.'));
    for (const char* supported : kShellExtensionVersions) {
        if (major == supported) return true;
    }
    return false;
}

// Asks our extension in the Shell who it is; its words, or nothing.
std::optional<std::string> describe(sdbus::IProxy& extension, std::string* why) {
    try {
        std::string facts;
        // Only whether the call succeeds matters to the callers here; they do not read the text it
        // returns.
        extension.callMethod("Describe")
            .onInterface(kShellWindowsInterface)
            .withTimeout(kShellTimeout)
            .storeResultsTo(facts);
        return facts;
    } catch (const sdbus::Error& error) {
        if (why) *why = error.getMessage();
        return std::nullopt;
    }
}

// The extension's WorkAreas answer: each monitor's frame and the work area the panels leave on it.
std::vector<HostWorkArea> shellMonitorAreas(const std::string& text) {
    std::vector<HostWorkArea> areas;
    // With exceptions turned off, malformed text parses to a discarded value, which is no array,
    // so bad JSON gives an empty list. A monitor whose frame or work area is not well formed is
    // left out and the others are kept.
    const auto parsed = nlohmann::json::parse(text, nullptr, false);
    if (!parsed.is_array()) return areas;
    const auto four = [](const nlohmann::json& monitor, const char* key, DisplayBounds* out) {
        const auto it = monitor.find(key);
        if (it == monitor.end() || !it->is_array() || it->size() != 4) return false;
        double values[4];
        // out is written only after all four values have passed: [0, 0, 1920, 1080] is taken,
        // while [0, 0, 1920] or a list with a null in it leaves out untouched.
        for (std::size_t i = 0; i < 4; ++i) {
            if (!(*it)[i].is_number()) return false;
            values[i] = (*it)[i].get<double>();
            if (!finiteNumber(values[i])) return false;
        }
        *out = {values[0], values[1], values[2], values[3]};
        return true;
    };
    for (const auto& monitor : parsed) {
        HostWorkArea area;
        if (monitor.is_object() && four(monitor, "frame", &area.frame) && four(monitor, "work", &area.work))
            areas.push_back(area);
    }
    return areas;
}

}  // namespace

ShellExtensionStatus shellExtensionStatus(sdbus::IConnection& connection) {
    ShellExtensionStatus status;
    try {
        auto shell = sdbus::createProxy(connection, kGnomeShellService, kGnomeShellPath);
        // Read first, so the version stays in the status even if the next call throws and the
        // state becomes unknown.
        status.shellVersion =
            shell->getProperty("ShellVersion").onInterface(kShellExtensionsInterface).get<std::string>();
        std::map<std::string, sdbus::Variant> info;
        shell->callMethod("GetExtensionInfo")
            .onInterface(kShellExtensionsInterface)
            .withTimeout(kShellTimeout)
            .withArguments(std::string(kShellExtensionUuid))
            .storeResultsTo(info);
        // The state is read as a double and compared as one. A missing key or a value of another
        // type reads as 0.0.
        const auto number = [&info](const char* key) {
            const auto it = info.find(key);
            return it != info.end() && it->second.containsValueOfType<double>() ? it->second.get<double>()
                                                                                : 0.0;
        };
        // An empty map means the Shell knows no such extension. It is called missing only on a
        // supported version; elsewhere the version is the obstacle to report.
        if (info.empty()) {
            status.state = supportedShell(status.shellVersion) ? ShellExtensionState::missing
                                                               : ShellExtensionState::unsupportedShell;
            return status;
        }
        const double state = number("state");
        // The version is judged before the enabled state. Otherwise a disabled extension on an
        // unsupported Shell would come out as notEnabled, and probeShellExtension would offer to
        // enable it.
        if (!supportedShell(status.shellVersion) || state == kShellExtensionOutOfDate) {
            status.state = ShellExtensionState::unsupportedShell;
        } else if (state == kShellExtensionError) {
            status.state = ShellExtensionState::failed;
            if (const auto it = info.find("error");
                it != info.end() && it->second.containsValueOfType<std::string>())
                status.why = it->second.get<std::string>();
        } else if (state != kShellExtensionEnabled) {
            status.state = ShellExtensionState::notEnabled;
        } else {
            // Enabled does not yet mean reachable, so Describe has the last word. The extension
            // lives inside the Shell, hence the Shell's bus name with the extension's own path.
            auto extension = sdbus::createProxy(connection, kGnomeShellService, kShellWindowsPath);
            status.state = describe(*extension, &status.why) ? ShellExtensionState::answers
                                                             : ShellExtensionState::failed;
        }
    } catch (const sdbus::Error& error) {
        status.state = ShellExtensionState::unknown;
        status.why = error.getMessage();
    }
    return status;
}

// True means the Shell accepted the request; whether the extension then answers is not asked here.
// A refusal and a failed call both give false, with different words in why.
bool enableShellExtension(sdbus::IConnection& connection, std::string* why) {
    try {
        auto shell = sdbus::createProxy(connection, kGnomeShellService, kGnomeShellPath);
        bool enabled = false;
        shell->callMethod("EnableExtension")
            .onInterface(kShellExtensionsInterface)
            .withTimeout(kShellTimeout)
            .withArguments(std::string(kShellExtensionUuid))
            .storeResultsTo(enabled);
        if (!enabled && why) *why = "GNOME Shell would not enable it";
        return enabled;
    } catch (const sdbus::Error& error) {
        if (why) *why = error.getMessage();
        return false;
    }
}

ShellHostWindows::ShellHostWindows(std::shared_ptr<sdbus::IConnection> connection)
    : connection_(std::move(connection)) {
    // Without a connection proxy_ stays null, and each method below then returns false or nothing
    // before any call.
    if (connection_) proxy_ = sdbus::createProxy(*connection_, kGnomeShellService, kShellWindowsPath);
}

ShellHostWindows::~ShellHostWindows() = default;

bool ShellHostWindows::moveToMonitor(pid_t process, const std::string& connector) {
    // The process id is sent unsigned, so values below 1 are stopped first: -1 would otherwise go
    // out as 4294967295.
    if (!proxy_ || process <= 0 || connector.empty()) return false;
    try {
        bool moved = false;
        proxy_->callMethod("MoveToMonitor")
            .onInterface(kShellWindowsInterface)
            .withTimeout(kShellTimeout)
            .withArguments(static_cast<std::uint32_t>(process), connector)
            .storeResultsTo(moved);
        // The extension's own verdict: a call that went through can still return false.
        return moved;
    } catch (const sdbus::Error&) {
        return false;
    }
}

bool ShellHostWindows::setFullscreen(pid_t process, bool fullscreen) {
    if (!proxy_ || process <= 0) return false;
    try {
        bool done = false;
        proxy_->callMethod("SetFullscreen")
            .onInterface(kShellWindowsInterface)
            .withTimeout(kShellTimeout)
            .withArguments(static_cast<std::uint32_t>(process), fullscreen)
            .storeResultsTo(done);
        return done;
    } catch (const sdbus::Error&) {
        return false;
    }
}

bool ShellHostWindows::placeWindowOf(pid_t process, double x, double y, double width, double height) {
    if (!proxy_ || process <= 0) return false;
    for (const double value : {x, y, width, height}) {
        // Keeps the values within what the int32 arguments can carry. Exactly 1e6 still passes, in
        // either direction.
        if (!finiteNumber(value) || std::fabs(value) > 1e6) return false;
    }
    // Checked before rounding, so a width of 0.6 is refused although it would round to 1.
    if (width < 1 || height < 1) return false;
    try {
        bool placed = false;
        // lround takes halves away from zero: 10.5 is sent as 11 and -10.5 as -11.
        proxy_->callMethod("PlaceWindowOf")
            .onInterface(kShellWindowsInterface)
            .withTimeout(kShellTimeout)
            .withArguments(static_cast<std::uint32_t>(process), static_cast<std::int32_t>(std::lround(x)),
                           static_cast<std::int32_t>(std::lround(y)), static_cast<std::int32_t>(std::lround(width)),
                           static_cast<std::int32_t>(std::lround(height)))
            .storeResultsTo(placed);
        return placed;
    } catch (const sdbus::Error&) {
        return false;
    }
}

std::vector<HostWorkArea> ShellHostWindows::workAreas() {
    // No proxy, a failed call and an answer without usable monitors all give an empty list; the
    // caller cannot tell them apart.
    if (!proxy_) return {};
    std::string text;
    try {
        proxy_->callMethod("WorkAreas").onInterface(kShellWindowsInterface).withTimeout(kShellTimeout).storeResultsTo(text);
    } catch (const sdbus::Error&) {
        return {};
    }
    return shellMonitorAreas(text);
}

std::optional<ShellHostWindow> ShellHostWindows::windowOf(pid_t process) {
    if (!proxy_ || process <= 0) return std::nullopt;
    std::string text;
    try {
        proxy_->callMethod("WindowOf")
            .onInterface(kShellWindowsInterface)
            .withTimeout(kShellTimeout)
            .withArguments(static_cast<std::uint32_t>(process))
            .storeResultsTo(text);
    } catch (const sdbus::Error&) {
        return std::nullopt;
    }
    const auto parsed = nlohmann::json::parse(text, nullptr, false);
    // May leave out partly filled when it returns false, so the result must be dropped then, as is
    // done below.
    const auto four = [&parsed](const char* key, double* out) {
        const auto it = parsed.find(key);
        if (it == parsed.end() || !it->is_array() || it->size() != 4) return false;
        for (std::size_t i = 0; i < 4; ++i) {
            if (!(*it)[i].is_number()) return false;
            out[i] = (*it)[i].get<double>();
        }
        return true;
    };
    // Also catches malformed text, which parses to a discarded value and not to an object. It has
    // to come before four looks up its keys.
    if (!parsed.is_object()) return std::nullopt;
    double frame[4]{}, monitor[4]{};
    if (!four("frame", frame) || !four("monitor", monitor)) return std::nullopt;
    ShellHostWindow window{frame[0],   frame[1],   frame[2],   frame[3], monitor[0],
                           monitor[1], monitor[2], monitor[3], false};
    // Optional, unlike the two rectangles: if it is absent or not a boolean, the window counts as
    // not full screen.
    if (const auto it = parsed.find("fullscreen"); it != parsed.end() && it->is_boolean())
        window.fullscreen = *it;
    return window;
}

ShellHostWindowManager::ShellHostWindowManager(std::shared_ptr<sdbus::IConnection> connection, pid_t process)
    : process_(process), windows_(std::move(connection)) {}

std::optional<HostWindowState> ShellHostWindowManager::mainWindow() {
    // This lock, taken by each method of the class, is held through the bus call. Callers take
    // turns, and one may wait behind another for as long as kShellTimeout.
    std::lock_guard lock(mutex_);
    const auto window = windows_.windowOf(process_);
    if (!window) return std::nullopt;
    return HostWindowState{{window->x, window->y, window->width, window->height},
                           {window->monitorX, window->monitorY, window->monitorWidth, window->monitorHeight},
                           window->fullscreen};
}

std::vector<HostWorkArea> ShellHostWindowManager::workAreas() {
    std::lock_guard lock(mutex_);
    return windows_.workAreas();
}

bool ShellHostWindowManager::setMainWindowFullScreen(bool on) {
    std::lock_guard lock(mutex_);
    return windows_.setFullscreen(process_, on);
}

bool ShellHostWindowManager::setMainWindowFrame(const DisplayBounds& frame) {
    std::lock_guard lock(mutex_);
    // Range and rounding are left to placeWindowOf, so a frame with a NaN or a width below 1 comes
    // back as false.
    return windows_.placeWindowOf(process_, frame.x, frame.y, frame.width, frame.height);
}

std::shared_ptr<GnomeShellWindows> GnomeShellWindows::open(std::shared_ptr<sdbus::IConnection> connection,
                                                           std::shared_ptr<DispatchQueue> queue,
                                                           pid_t ownProcess, Log log, std::string* why) {
    // Each early return goes through here, so a null result comes with its reason whenever the
    // caller gave a why.
    const auto fail = [why](std::string text) -> std::shared_ptr<GnomeShellWindows> {
        if (why) *why = std::move(text);
        return nullptr;
    };
    if (!connection) return fail("no session bus");
    const auto shell = busNameOwner(*connection, kGnomeShellService);
    if (!shell) return fail("GNOME Shell (org.gnome.Shell) does not answer on the session bus");
    auto windows = std::shared_ptr<GnomeShellWindows>(
        new GnomeShellWindows(std::move(connection), std::move(queue), ownProcess, std::move(log)));
    // Set before the object is registered, so the first report already has an owner to be compared
    // with.
    windows->shellOwner_ = *shell;
    try {
        windows->object_ = sdbus::createObject(*windows->connection_, kShellWindowsPath);
        // The check is kept by something windows itself owns; a strong pointer in it would form a
        // cycle and the client would never be destroyed.
        const std::weak_ptr<GnomeShellWindows> weak = windows;
        windows->moves_->exportReport(
            *windows->object_, kShellWindowsInterface,
            [weak](const std::string& sender) {
                const auto self = weak.lock();
                return self && self->fromShell(sender);
            },
            "only GNOME Shell reports window moves");
        // Puts the object on the bus, so the report method has to be added before this.
        windows->object_->finishRegistration();
        windows->extension_ =
            sdbus::createProxy(*windows->connection_, kGnomeShellService, kShellWindowsPath);
        {
            std::lock_guard lock(windows->mutex_);
            // From here fromShell lets reports through. It comes before Describe, so a report that
            // arrives while that call is still waiting is taken and not refused.
            windows->open_ = true;
        }
    } catch (const sdbus::Error& failure) {
        windows->shutDown();
        return fail("our object on the session bus could not be made: " + failure.getMessage());
    }
    std::string silent;
    // Making the proxy sends nothing and succeeds even with no extension there, so only this call
    // shows that somebody answers.
    if (!describe(*windows->extension_, &silent)) {
        windows->shutDown();
        return fail("our GNOME Shell extension does not answer: " + silent);
    }
    return windows;
}

// Does no bus work. That is left to open, because the report check needs a weak pointer to a
// client that a shared_ptr already owns.
GnomeShellWindows::GnomeShellWindows(std::shared_ptr<sdbus::IConnection> connection,
                                     std::shared_ptr<DispatchQueue> queue, pid_t ownProcess, Log log)
    : connection_(std::move(connection)),
      moves_(std::make_shared<ReportedWindowMoves>(std::move(queue), ownProcess)),
      log_(std::move(log)) {}

GnomeShellWindows::~GnomeShellWindows() { shutDown(); }

// Can run more than once: after a failed open, from the closer of the shared client and again from
// the destructor, so moves_->stop() must bear repeating. The flag goes down first, which makes
// fromShell and ask refuse while the rest is taken apart. The lock is let go before that, so a
// check waiting for it can finish.
void GnomeShellWindows::shutDown() {
    {
        std::lock_guard lock(mutex_);
        open_ = false;
    }
    moves_->stop();
    object_.reset();
    extension_.reset();
}

bool GnomeShellWindows::fromShell(const std::string& sender) {
    std::lock_guard lock(mutex_);
    // The bus stamps a message with the sender's unique name, such as ":1.23", so it is compared
    // with the owner found in open and not with "org.gnome.Shell".
    return open_ && !sender.empty() && sender == shellOwner_;
}

// This and the queries below are answered by moves_, which takes in the Shell's reports; none of
// them calls extension_ from here.
std::optional<std::string> GnomeShellWindows::shellId(WindowHandle window) const { return moves_->id(window); }

std::optional<RunningApplication> GnomeShellWindows::frontmostApplication() {
    return moves_->frontmostApplication();
}

std::optional<WindowHandle> GnomeShellWindows::frontWindow(std::int64_t processIdentifier) {
    return moves_->frontWindow(processIdentifier);
}

std::optional<WindowPoint> GnomeShellWindows::position(WindowHandle window) { return moves_->position(window); }

std::optional<WindowSize> GnomeShellWindows::size(WindowHandle window) { return moves_->size(window); }

bool GnomeShellWindows::setPosition(WindowHandle window, WindowPoint position) {
    // SetFrame takes a whole frame, so the size moves_ knows is sent along unchanged; with no
    // known size nothing is sent. setSize does the same with the position.
    const auto current = size(window);
    return current && setFrame(window, position, *current);
}

bool GnomeShellWindows::setSize(WindowHandle window, WindowSize size) {
    const auto current = position(window);
    return current && setFrame(window, *current, size);
}

bool GnomeShellWindows::setFrame(WindowHandle window, WindowPoint position, WindowSize size) {
    // A window without a movable id gives false here, before anything goes to the bus.
    const auto id = moves_->movableId(window);
    return id && call("SetFrame", *id, position.x, position.y, size.width, size.height);
}

void GnomeShellWindows::requestFrame(WindowHandle window, WindowPoint position, WindowSize size,
                                     std::shared_ptr<DispatchQueue> queue, FrameAnswer answer) {
    // Brings the answer onto the caller's queue, or the main one, for refusals too. It moves
    // answer out when it runs, so it works only once; ask must therefore answer a request a single
    // time.
    auto told = [queue = queueOrMain(std::move(queue)), answer = std::move(answer)](bool placed) mutable {
        queue->post([answer = std::move(answer), placed] { answer(placed); });
    };
    const auto id = moves_->movableId(window);
    if (!id) return told(false);
    ask("SetFrame", *id, position.x, position.y, size.width, size.height, std::move(told));
}

bool GnomeShellWindows::placeOwnWindow(const std::string& title, WindowPoint position, WindowSize size) {
    if (title.empty()) return false;
    // Here the text argument carries a title, where SetFrame carries a window id.
    return call("PlaceOwnWindow", title, position.x, position.y, size.width, size.height);
}

std::vector<ScreenGeometry> GnomeShellWindows::withWorkAreas(std::vector<ScreenGeometry> screens) {
    {
        std::lock_guard lock(mutex_);
        // Before open has finished or after shutDown the screens go back as they came.
        if (!open_ || !extension_) return screens;
    }
    std::string text;
    try {
        extension_->callMethod("WorkAreas")
            .onInterface(kShellWindowsInterface)
            .withTimeout(kShellTimeout)
            .storeResultsTo(text);
    } catch (const sdbus::Error& error) {
        if (log_) log_("GNOME Shell gave no work areas: " + error.getMessage());
        return screens;
    }
    for (const auto& area : shellMonitorAreas(text)) {
        for (auto& screen : screens) {
            // Screens and areas are matched by exactly equal frames. With a frame of 0, 0, 1920,
            // 1080 and a work area of 0, 32, 1920, 1048, the screen gets workY 32 and workHeight
            // 1048. Screens that share a frame all get it, and one without a match keeps its old
            // values.
            if (screen.x == area.frame.x && screen.y == area.frame.y && screen.width == area.frame.width &&
                screen.height == area.frame.height) {
                screen.workX = area.work.x;
                screen.workY = area.work.y;
                screen.workWidth = area.work.width;
                screen.workHeight = area.work.height;
            }
        }
    }
    return screens;
}

bool GnomeShellWindows::call(const char* method, const std::string& text, double x, double y, double width,
                             double height) {
    // Shared because std::function needs a callback it can copy, and a promise can only be moved.
    auto result = std::make_shared<std::promise<bool>>();
    auto answered = result->get_future();
    ask(method, text, x, y, width, height, [result](bool done) { result->set_value(done); });
    try {
        // Blocks until ask has answered. The reply arrives through the connection's event loop, so
        // the thread running that loop must not wait here.
        return answered.get();
    } catch (const std::future_error&) {
        return false;  // shut down meanwhile: the call went with the proxy, unanswered
    }
}

// Answers through the callback in every branch below. A refusal or a failed send calls it on this
// thread before ask returns; otherwise it runs when the reply comes in.
void GnomeShellWindows::ask(const char* method, const std::string& text, double x, double y, double width,
                            double height, std::function<void(bool)> answered) {
    // The bounds keep the rounded values well inside int32. NaN is tested by itself because it
    // would pass the comparisons.
    if (!finiteNumber(x) || !finiteNumber(y) || !finiteNumber(width) || !finiteNumber(height) || width < 1 ||
        height < 1 || std::abs(x) > 1e6 || std::abs(y) > 1e6 || width > 1e6 || height > 1e6) {
        return answered(false);
    }
    {
        std::lock_guard lock(mutex_);
        if (!open_ || !extension_) return answered(false);
    }
    // Held by both the reply handler and the catch below: the handler's copy may be lost when
    // sending throws, and the caller must still get its answer.
    auto once = std::make_shared<std::function<void(bool)>>(std::move(answered));
    try {
        extension_->callMethodAsync(method)
            .onInterface(kShellWindowsInterface)
            .withTimeout(kShellTimeout)
            .withArguments(
                text, static_cast<std::int32_t>(std::lround(x)), static_cast<std::int32_t>(std::lround(y)),
                static_cast<std::int32_t>(std::lround(width)), static_cast<std::int32_t>(std::lround(height)))
            .uponReplyInvoke(
                [once, log = log_, what = std::string(method)](const sdbus::Error* error, bool done) {
                    // Runs for a reply, an error or a timeout, and uses copies of the log and the
                    // method name, not this, since the client may be gone by then.
                    if (error && log) log("GNOME Shell did not take " + what + ": " + error->getMessage());
                    (*once)(!error && done);
                });
    } catch (const sdbus::Error& error) {
        // Sending itself failed, so no reply will come and the answer has to be given here.
        if (log_) log_(std::string("GNOME Shell did not take ") + method + ": " + error.getMessage());
        (*once)(false);
    }
}

std::optional<PointerEventSource::Token> GnomeShellWindows::addGlobalMonitor(std::uint64_t eventMask,
                                                                             Handler handler) {
    // moves_ hands out the tokens, so removeMonitor must be given one that came from this same
    // client.
    return moves_->addMonitor(eventMask, std::move(handler));
}

void GnomeShellWindows::removeMonitor(Token token) { moves_->removeMonitor(token); }

}  // namespace lumora::platform
