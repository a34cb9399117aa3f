/*
 * Reads and changes the host application's main window through a script loaded into KWin, and
 * presents KWin's screens as a desktop in the host's own coordinates. Control runs backwards: the
 * script calls NextRequest and is left waiting, ask puts a JSON request into the reply to that
 * call, and the script returns its result through Answer under the request's serial. The waiting
 * call, the pending request and the collected answers are shared between the bus's handlers, the
 * idle thread and the asking thread under mutex_, which is released before bus calls. The desktop
 * part adds or subtracts the layout's origin around each request that carries coordinates.
 */
#include "lumora/platform/kde/kwin_host_windows.h"

#include <sdbus-c++/sdbus-c++.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <utility>

#include "lumora/platform/dbus/session_bus_connection.h"
#include "lumora/platform/display_registry.h"
#include "lumora/platform/kde/kde_output_devices.h"
#include "lumora/platform/kde/kwin_window_moves.h"

namespace lumora::platform {
namespace {

constexpr const char* kHostScriptingInterface = "org.kde.kwin.Scripting";
// How long the script's call for work waits when there is none: well inside the bus's own timeout of
// its call, so that the script's next call follows the answer.
constexpr std::chrono::milliseconds kHostIdleAnswer{10000};
// How long a request waits for the script to ask for work before it is loaded again: a script that
// is running asks again at once after each answer.
constexpr std::chrono::milliseconds kHostPollWait{1000};

// Accepts just an array of four finite numbers, filled into DisplayBounds in array order. Anything
// else gives nullopt, so [0, 0, 1920] and [0, 0, "1920", 1080] are both refused instead of being
// completed with zeros.
std::optional<DisplayBounds> hostFourNumbers(const nlohmann::json& value) {
    if (!value.is_array() || value.size() != 4) return std::nullopt;
    double numbers[4];
    for (std::size_t i = 0; i < 4; ++i) {
        if (!value[i].is_number()) return std::nullopt;
        numbers[i] = value[i].get<double>();
        if (!std::isfinite(numbers[i])) return std::nullopt;
    }
    return DisplayBounds{numbers[0], numbers[1], numbers[2], numbers[3]};
}

// Limits what setMainWindowFrame rounds and sends. The isfinite test is needed beside the range
// test because a NaN compares false with 1e6 and would pass it. A width of 0.4 is refused here,
// before rounding could turn it into 0.
bool sensibleHostFrame(const DisplayBounds& frame) {
    for (const double value : {frame.x, frame.y, frame.width, frame.height}) {
        if (!std::isfinite(value) || std::fabs(value) > 1e6) return false;
    }
    return frame.width >= 1 && frame.height >= 1;
}


}  // namespace

// Leaves a freshly started copy of the script running: one already loaded under this name is
// unloaded first, so that the file as it is now gets read. A negative id from loadScript is
// reported through why with a false result, while a bus failure leaves as sdbus::Error, so callers
// need both a check and a catch.
bool loadKWinScript(sdbus::IProxy& scripting, const std::filesystem::path& script, const std::string& name,
                    std::string* why) {
    bool loaded = false;
    scripting.callMethod("isScriptLoaded").onInterface(kHostScriptingInterface).withArguments(name).storeResultsTo(loaded);
    if (loaded) {
        scripting.callMethod("unloadScript").onInterface(kHostScriptingInterface).withArguments(name).storeResultsTo(loaded);
    }
    std::int32_t id = -1;
    scripting.callMethod("loadScript")
        .onInterface(kHostScriptingInterface)
        .withArguments(std::filesystem::absolute(script).string(), name)
        .storeResultsTo(id);
    if (id < 0) {
        if (why) *why = "KWin refused our script (" + script.string() + ")";
        return false;
    }
    // With no result to store, sdbus-c++ makes the call when this temporary is destroyed at the
    // end of the statement. The call still waits for the reply and can still throw.
    scripting.callMethod("start").onInterface(kHostScriptingInterface);
    return true;
}

// Checks what has to hold before any object is made: a connection, the script's file, then a
// running KWin. The returned bus name is the one callers keep as kwinOwner_ and compare with the
// sender of each incoming call.
std::optional<std::string> kwinForScript(sdbus::IConnection* connection, const std::filesystem::path& script,
                                         std::string* why) {
    const auto fail = [why](std::string text) -> std::optional<std::string> {
        if (why) *why = std::move(text);
        return std::nullopt;
    };
    if (!connection) return fail("no session bus");
    std::error_code error;
    if (!std::filesystem::is_regular_file(script, error)) {
        return fail("our KWin script is not installed (" + script.string() + ")");
    }
    auto kwin = busNameOwner(*connection, kKWinService);
    if (!kwin) return fail("KWin (org.kde.KWin) does not answer on the session bus");
    return kwin;
}

// A bus error is logged and not passed on, because shutDown calls this and shutDown runs from
// destructors, where an exception would end the process. A reply of false from KWin is not logged.
void unloadKWinScript(sdbus::IProxy& scripting, const std::string& name,
                      const std::function<void(const std::string&)>& log) {
    try {
        bool unloaded = false;
        scripting.callMethod("unloadScript").onInterface(kHostScriptingInterface).withArguments(name).storeResultsTo(
            unloaded);
    } catch (const sdbus::Error& error) {
        if (log) log("KWin did not unload our script: " + error.getMessage());
    }
}

// Screens are required, while cursor and window may be missing. A malformed cursor is dropped and
// the rest kept, but a malformed screen or window frame rejects the whole answer, so a caller
// never works with half a screen list. For example, one good screen with "cursor":[5,"a"] gives
// that screen, no cursor and no window.
std::optional<KWinHostAnswer> parseKWinHostAnswer(const std::string& text) {
    // With exceptions turned off, text that is not JSON yields a discarded value, which the
    // is_object test then refuses.
    const auto parsed = nlohmann::json::parse(text, nullptr, false);
    if (!parsed.is_object()) return std::nullopt;
    KWinHostAnswer answer;
    const auto screens = parsed.find("screens");
    if (screens == parsed.end() || !screens->is_array()) return std::nullopt;
    for (const auto& screen : *screens) {
        if (!screen.is_object() || !screen.contains("frame") || !screen.contains("work")) return std::nullopt;
        const auto frame = hostFourNumbers(screen["frame"]);
        const auto work = hostFourNumbers(screen["work"]);
        if (!frame || !work) return std::nullopt;
        answer.screens.push_back({*frame, *work});
    }
    if (const auto cursor = parsed.find("cursor");
        cursor != parsed.end() && cursor->is_array() && cursor->size() == 2 && (*cursor)[0].is_number() &&
        (*cursor)[1].is_number()) {
        const double x = (*cursor)[0].get<double>(), y = (*cursor)[1].get<double>();
        if (std::isfinite(x) && std::isfinite(y)) answer.cursor = PointerLocation{x, y};
    }
    if (const auto window = parsed.find("window"); window != parsed.end()) {
        if (!window->is_object() || !window->contains("frame")) return std::nullopt;
        const auto frame = hostFourNumbers((*window)["frame"]);
        if (!frame) return std::nullopt;
        KWinHostAnswer::Window found{*frame, false};
        if (const auto full = window->find("fullscreen"); full != window->end() && full->is_boolean())
            found.fullScreen = full->get<bool>();
        answer.window = found;
    }
    return answer;
}

// Prepares the object, the proxy and the idle thread, but neither claims the service name nor
// loads the script: the first ask does both through ensureScript. Returns nullptr with the reason
// in why if the checks or the registration fail.
std::shared_ptr<KWinHostWindows> KWinHostWindows::open(std::shared_ptr<sdbus::IConnection> connection,
                                                       const std::filesystem::path& script, pid_t process,
                                                       Log log, std::string* why,
                                                       std::chrono::milliseconds timeout) {
    const auto kwin = kwinForScript(connection.get(), script, why);
    if (!kwin) return nullptr;
    const auto fail = [why](std::string text) -> std::shared_ptr<KWinHostWindows> {
        if (why) *why = std::move(text);
        return nullptr;
    };
    auto windows = std::shared_ptr<KWinHostWindows>(
        new KWinHostWindows(std::move(connection), script, process, std::move(log), timeout));
    windows->kwinOwner_ = *kwin;
    try {
        windows->object_ = sdbus::createObject(*windows->connection_, kKWinHostPath);
        // The handlers are owned by object_, which this instance owns, so a strong pointer in them
        // would form a cycle and the destructor would never run.
        const std::weak_ptr<KWinHostWindows> weak = windows;
        windows->object_->registerMethod(kKWinHostInterface, "NextRequest", "", "s", [weak](sdbus::MethodCall call) {
            const auto self = weak.lock();
            if (!self || !self->fromKWin(call.getSender())) {
                throw sdbus::Error("org.freedesktop.DBus.Error.AccessDenied", "only KWin asks for the host's window");
            }
            self->nextRequest(std::move(call));
        });
        windows->object_->registerMethod(kKWinHostInterface, "Answer", "ss", "", [weak](sdbus::MethodCall call) {
            const auto self = weak.lock();
            if (!self || !self->fromKWin(call.getSender())) {
                throw sdbus::Error("org.freedesktop.DBus.Error.AccessDenied", "only KWin answers for the host's window");
            }
            std::string serial;
            std::string text;
            call >> serial >> text;
            self->answered(serial, text);
            call.createReply().send();
        });
        windows->object_->finishRegistration();
        windows->scripting_ = sdbus::createProxy(*windows->connection_, kKWinService, "/Scripting");
    } catch (const sdbus::Error& failure) {
        // shutDown copes with a half-built instance: the thread is not joinable yet, loaded_ is
        // still false, and unset pointers are skipped.
        windows->shutDown();
        return fail("our object on the session bus could not be made: " + failure.getMessage());
    }
    {
        std::lock_guard lock(windows->mutex_);
        // fromKWin refuses callers until this is set, and the idle thread's loop ends at once if
        // it finds it false, so it has to be set before the thread starts.
        windows->open_ = true;
    }
    // The raw pointer is enough because shutDown, which the destructor calls, joins the thread
    // before the members go. A shared pointer here would keep the instance alive for as long as
    // its own thread runs.
    windows->idle_ = std::thread([raw = windows.get()] { raw->answerIdleCalls(); });
    return windows;
}

KWinHostWindows::KWinHostWindows(std::shared_ptr<sdbus::IConnection> connection, std::filesystem::path script,
                                 pid_t process, Log log, std::chrono::milliseconds timeout)
    : connection_(std::move(connection)),
      script_(std::move(script)),
      process_(process),
      log_(std::move(log)),
      timeout_(timeout) {}

KWinHostWindows::~KWinHostWindows() { shutDown(); }

// True only if the bus names this connection as the owner, looked up once before requesting and
// once after. The caller must not hold mutex_, since these are bus calls.
bool KWinHostWindows::claimName() {
    const auto ours = [this] {
        const auto owner = busNameOwner(*connection_, kKWinHostService);
        return owner && *owner == connection_->getUniqueName();
    };
    if (ours()) return true;
    try {
        connection_->requestName(kKWinHostService);
    } catch (const sdbus::Error&) {
        return false;  // another process's
    }
    return ours();
}

// Can run more than once, as it does when open fails and the destructor follows: each piece of
// state is taken or reset on the first pass, so the second finds nothing left to undo. Clearing
// open_ first turns away new calls from the script and wakes an ask that is still waiting.
void KWinHostWindows::shutDown() {
    std::unique_ptr<sdbus::MethodCall> waiting;
    bool loaded = false;
    {
        std::lock_guard lock(mutex_);
        open_ = false;
        loaded = std::exchange(loaded_, false);
        waiting = std::move(waiting_);
        pending_.reset();
    }
    changed_.notify_all();
    // The join has to come after the lock is released, because the idle thread needs mutex_ to see
    // that open_ is false.
    if (idle_.joinable()) idle_.join();
    if (waiting) reply(std::move(*waiting), "{\"quit\":true}");
    // Lumora Center's window moves run in the same script: it stays for them while Lumora Center runs.
    if (loaded && scripting_ && connection_ && !busNameOwner(*connection_, kKWinMovesService)) {
        unloadKWinScript(*scripting_, kKWinScriptName, log_);
    }
    if (object_ && connection_) {
        try {
            if (busNameOwner(*connection_, kKWinHostService) == connection_->getUniqueName())
                connection_->releaseName(kKWinHostService);
        } catch (const sdbus::Error&) {
            // The bus went with the session.
        }
    }
    object_.reset();
    scripting_.reset();
}

// Only the connection that owned KWin's name when open ran is accepted, and only while the
// instance is open. It takes mutex_, so no thread may wait on the bus while holding that lock.
bool KWinHostWindows::fromKWin(const std::string& sender) {
    std::lock_guard lock(mutex_);
    return open_ && !sender.empty() && sender == kwinOwner_;
}

void KWinHostWindows::reply(sdbus::MethodCall call, const std::string& text) {
    try {
        auto answer = call.createReply();
        answer << text;
        answer.send();
    } catch (const sdbus::Error&) {
        // The script went (KWin ended or unloaded it): nobody waits for the answer.
    }
}

// Runs for each call of the script for work. A pending request that has not been handed out goes
// into the reply at once, and pendingPoll_ records which poll took it. Otherwise the call is
// parked in waiting_ for ask or the idle thread to answer. Replies are sent after the lock is
// released.
void KWinHostWindows::nextRequest(sdbus::MethodCall call) {
    std::unique_ptr<sdbus::MethodCall> replaced;
    std::optional<std::string> request;
    {
        std::lock_guard lock(mutex_);
        ++polls_;
        if (pending_ && !pendingPoll_) {
            request = pending_;
            pendingPoll_ = polls_;
        } else {
            replaced = std::exchange(waiting_, std::make_unique<sdbus::MethodCall>(std::move(call)));
            waitingSince_ = std::chrono::steady_clock::now();
        }
    }
    changed_.notify_all();
    if (replaced) reply(std::move(*replaced), "{}");  // a script loaded again asks anew
    if (request) reply(std::move(call), *request);
}

// Stores a result only if its serial belongs to the request being waited for. If request 5 timed
// out and request 6 is pending, a late answer to 5 is dropped and cannot pass for the answer to 6.
// A serial that is not a number is ignored.
void KWinHostWindows::answered(const std::string& serial, const std::string& text) {
    std::uint64_t number = 0;
    try {
        number = std::stoull(serial);
    } catch (const std::exception&) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        if (number != serial_ || !pending_) return;  // a request given up on, or none
        answers_[number] = text;
    }
    changed_.notify_all();
}

void KWinHostWindows::answerIdleCalls() {
    std::unique_lock lock(mutex_);
    while (open_) {
        if (waiting_ && std::chrono::steady_clock::now() - waitingSince_ >= kHostIdleAnswer) {
            auto idle = std::move(waiting_);
            lock.unlock();
            reply(std::move(*idle), "{}");
            lock.lock();
            continue;
        }
        // Sleeps just for what is left of the parked call's time: one parked 4 seconds ago leaves
        // 6 of the 10. nextRequest notifies when it parks a call, so the remaining time is worked
        // out again for the newer one.
        changed_.wait_for(lock, waiting_ ? kHostIdleAnswer - (std::chrono::steady_clock::now() - waitingSince_)
                                         : kHostIdleAnswer);
    }
}

// Called with the lock held and returns with it held, but releases it in between, so the caller
// must not rely on state read earlier. True means that the instance is open and a call of the
// script is parked, ready to carry a request. askMutex_, held by ask, keeps two threads from
// loading the script at the same time.
bool KWinHostWindows::ensureScript(std::unique_lock<std::mutex>& lock) {
    if (loaded_) {
        // Running, it asks again at once after each answer; one that stopped (unloaded by Lumora Center,
        // or loaded by it before our name was ours) is loaded again.
        if (waiting_ || changed_.wait_for(lock, kHostPollWait, [this] { return !open_ || waiting_ != nullptr; }))
            return open_;
    }
    if (!open_) return false;
    // Remembers the count so that only a poll made after the load counts. If it is 12 here, the
    // wait below needs poll 13 and a parked call; a call left over from the script just replaced
    // is not enough.
    const auto polled = polls_;
    // The bus is asked without our lock: its thread takes it (fromKWin) for each call it hands us while
    // it holds the connection's own, which a call of ours needs too.
    lock.unlock();
    // Only under our name does the script reach this object.
    if (!claimName()) {
        if (log_) log_(std::string("the host's window is not KWin's to move: ") + kKWinHostService + " is not ours");
        lock.lock();
        return false;
    }
    std::string why;
    bool loaded = false;
    try {
        loaded = loadKWinScript(*scripting_, script_, kKWinScriptName, &why);
    } catch (const sdbus::Error& error) {
        why = "KWin's scripting did not answer: " + error.getMessage();
    }
    lock.lock();
    if (!loaded) {
        if (log_) log_(why);
        return false;
    }
    loaded_ = true;
    return changed_.wait_for(lock, timeout_, [this, polled] { return !open_ || (polls_ > polled && waiting_); }) &&
           open_;
}

// Sends one JSON request and blocks until its answer comes, timeout_ passes or the instance
// closes. askMutex_ is taken before mutex_ and held throughout, so there is a single pending
// request at a time. The request must be a JSON object, since the serial is added to it as a
// field.
std::optional<KWinHostAnswer> KWinHostWindows::ask(const std::string& request) {
    std::lock_guard asking(askMutex_);
    std::unique_lock lock(mutex_);
    if (!open_ || !ensureScript(lock)) return std::nullopt;
    auto text = nlohmann::json::parse(request, nullptr, false);
    if (!text.is_object()) return std::nullopt;
    const std::uint64_t serial = ++serial_;
    text["serial"] = serial;
    pending_ = text.dump();
    pendingPoll_.reset();
    const auto deadline = std::chrono::steady_clock::now() + timeout_;
    // Up to three sendings share one deadline. Say the request left with poll 7 and the script
    // polls again as number 8 without having answered: 8 > 7 means the request was lost, so
    // pendingPoll_ is cleared and the next round sends it with the call parked by poll 8.
    for (int sent = 0; sent < 3; ++sent) {
        // With the script's waiting call, else with its next one (nextRequest).
        if (auto waiting = std::move(waiting_)) {
            pendingPoll_ = polls_;
            lock.unlock();
            reply(std::move(*waiting), *pending_);
            lock.lock();
        }
        changed_.wait_until(lock, deadline, [this, serial] {
            return !open_ || answers_.count(serial) > 0 || (pendingPoll_ && polls_ > *pendingPoll_);
        });
        // Ends on closing, on an answer, or on the deadline, which shows either as a request no
        // poll picked up or as no newer poll since it was sent.
        if (!open_ || answers_.count(serial) > 0 || !pendingPoll_ || polls_ == *pendingPoll_) break;
        pendingPoll_.reset();  // lost with an unloaded script: to the script that asks now
    }
    pending_.reset();
    pendingPoll_.reset();
    const auto it = answers_.find(serial);
    if (it == answers_.end()) {
        answers_.clear();
        loaded_ = false;  // loaded again at the next request
        return std::nullopt;
    }
    const std::string answer = std::move(it->second);
    answers_.erase(it);
    lock.unlock();
    return parseKWinHostAnswer(answer);
}

// A request with only the pid asks for no change; the answer carries the screens and, where given,
// the cursor and window. Nothing is cached, so each call is a full exchange with the script.
std::optional<KWinHostAnswer> KWinHostWindows::now() {
    return ask(nlohmann::json{{"pid", static_cast<std::int64_t>(process_)}}.dump());
}

std::optional<HostWindowState> KWinHostWindows::mainWindow() {
    const auto answer = now();
    return answer ? mainWindowOf(*answer) : std::nullopt;
}

// With screens at 0 to 1920 and 1920 to 3840, a window at x 1800 and 400 wide has its centre at
// 2000 and so belongs to the second, although it starts on the first. With no screens at all, the
// monitor stays at its default.
std::optional<HostWindowState> KWinHostWindows::mainWindowOf(const KWinHostAnswer& answer) {
    if (!answer.window) return std::nullopt;
    HostWindowState state{answer.window->frame, {}, answer.window->fullScreen};
    // The window's monitor is the screen holding its centre, else the first.
    const double x = state.frame.x + state.frame.width / 2, y = state.frame.y + state.frame.height / 2;
    for (const auto& screen : answer.screens) {
        if (screen.frame.contains(x, y)) {
            state.monitor = screen.frame;
            return state;
        }
    }
    if (!answer.screens.empty()) state.monitor = answer.screens.front().frame;
    return state;
}

std::vector<HostWorkArea> KWinHostWindows::workAreas() {
    const auto answer = now();
    return answer ? answer->screens : std::vector<HostWorkArea>{};
}

// True means that the script answered and its answer described a window. The state in that answer
// is not compared with the one asked for.
bool KWinHostWindows::setMainWindowFullScreen(bool on) {
    const auto answer =
        ask(nlohmann::json{{"pid", static_cast<std::int64_t>(process_)}, {"fullscreen", on}}.dump());
    return answer && answer->window;
}

bool KWinHostWindows::setMainWindowFrame(const DisplayBounds& frame) {
    if (!sensibleHostFrame(frame)) return false;
    // lround rounds halves away from zero, so 10.5 becomes 11 and -10.5 becomes -11. The range
    // check above keeps the values well within what a long holds.
    const nlohmann::json request{{"pid", static_cast<std::int64_t>(process_)},
                                 {"frame",
                                  {std::lround(frame.x), std::lround(frame.y), std::lround(frame.width),
                                   std::lround(frame.height)}}};
    const auto answer = ask(request.dump());
    return answer && answer->window;
}

KWinHostDesktop::KWinHostDesktop(std::shared_ptr<KWinHostWindows> windows, std::filesystem::path helper,
                                 Log log)
    : windows_(std::move(windows)), helper_(std::move(helper)), log_(std::move(log)) {}

KWinHostDesktop::~KWinHostDesktop() = default;

// Turns the answer's screens into numbered displays, matching them to KDE's outputs and to the
// registry by exactly equal bounds. A later match wins: the place in the list gives 1, 2 and so
// on, a KDE output replaces that number and decides primary, and a registered display replaces
// number and name but leaves primary alone.
HostLayout KWinHostDesktop::layoutOf(const KWinHostAnswer& answer) {
    // KWin's outputs at the screens' places give the numbers displayplacer lists, and the primary.
    std::vector<ArrangedScreen> outputs;
    std::optional<std::string> primary;
    std::map<std::string, std::uint32_t> numbers;
    {
        std::lock_guard lock(outputsMutex_);
        // The connection to KDE's outputs is tried once per desktop. If it fails, outputs_ stays
        // empty and the later layouts do without it instead of trying again on each call.
        if (!std::exchange(outputsTried_, true)) outputs_ = KdeOutputDevices::connect({}, nullptr);
        if (outputs_) {
            outputs = outputs_->screens().value_or(std::vector<ArrangedScreen>{});
            primary = outputs_->primary();
        }
    }
    if (!outputs.empty()) numbers = kdeOutputNumbers(outputs);
    const auto registered = displayRegistry()->onlineDisplays();
    std::vector<DesktopDisplay> displays;
    for (std::size_t i = 0; i < answer.screens.size(); ++i) {
        DesktopDisplay display{static_cast<std::uint32_t>(i + 1), answer.screens[i].frame,
                               "Screen " + std::to_string(i + 1)};
        for (const auto& output : outputs) {
            if (output.bounds != display.bounds) continue;
            display.id = numbers.at(output.name);
            display.primary = primary == output.name;
        }
        for (const auto& online : registered) {
            if (online.bounds == display.bounds) {
                display.id = online.displayId;
                display.name = online.listingName;
            }
        }
        displays.push_back(std::move(display));
    }
    return hostLayoutOf(std::move(displays));
}

HostLayout KWinHostDesktop::layout() {
    const auto answer = windows_->now();
    return answer ? layoutOf(*answer) : HostLayout{};
}

std::vector<DesktopDisplay> KWinHostDesktop::displays() { return layout().displays; }

std::vector<std::uint32_t> KWinHostDesktop::activeDisplays() {
    std::vector<std::uint32_t> ids;
    for (const auto& display : displays()) ids.push_back(display.id);
    return ids;
}

std::optional<DisplayBounds> KWinHostDesktop::displayBounds(std::uint32_t displayId) {
    for (const auto& display : displays()) {
        if (display.id == displayId) return display.bounds;
    }
    return std::nullopt;
}

// The cursor and the origin come from the same answer, so a screen change between two requests
// cannot mix old and new coordinates. With an origin of 1920, KWin's x of 2000 becomes 80 here.
std::optional<PointerLocation> KWinHostDesktop::pointerLocation() {
    const auto answer = windows_->now();
    if (!answer || !answer->cursor) return std::nullopt;
    const auto placed = layoutOf(*answer);
    return PointerLocation{answer->cursor->x - placed.originX, answer->cursor->y - placed.originY};
}

// Goes the other way from pointerLocation: the origin is added, so x 80 with an origin of 1920 is
// sent to the helper as 2000. moveKWinPointer returns the reason for a failure, and an empty text
// means success.
void KWinHostDesktop::warpPointer(double x, double y) {
    const auto placed = layout();
    if (const auto why = moveKWinPointer(helper_, x + placed.originX, y + placed.originY);
        !why.empty() && log_) {
        log_("the pointer was not moved: " + why);
    }
}

namespace {

DisplayBounds movedBy(DisplayBounds bounds, double x, double y) {
    bounds.x += x;
    bounds.y += y;
    return bounds;
}

}  // namespace

// The monitor is picked while window and screens are both still in KWin's coordinates. Only then
// are both shifted by the same origin, which keeps the window's place on its monitor.
std::optional<HostWindowState> KWinHostDesktop::hostWindow() {
    const auto answer = windows_->now();
    if (!answer) return std::nullopt;
    auto state = windows_->mainWindowOf(*answer);
    if (!state) return std::nullopt;
    const auto placed = layoutOf(*answer);
    state->frame = movedBy(state->frame, -placed.originX, -placed.originY);
    state->monitor = movedBy(state->monitor, -placed.originX, -placed.originY);
    return state;
}

std::vector<HostWorkArea> KWinHostDesktop::hostWorkAreas() {
    const auto answer = windows_->now();
    if (!answer) return {};
    const auto placed = layoutOf(*answer);
    auto areas = answer->screens;
    for (auto& area : areas) {
        area.frame = movedBy(area.frame, -placed.originX, -placed.originY);
        area.work = movedBy(area.work, -placed.originX, -placed.originY);
    }
    return areas;
}

// Makes two requests, one for the current origin and one to set the frame. The frame comes in the
// host's coordinates and has the origin added, the reverse of hostWindow.
bool KWinHostDesktop::placeHostWindow(const DisplayBounds& frame) {
    const auto placed = layout();
    return windows_->setMainWindowFrame(movedBy(frame, placed.originX, placed.originY));
}

namespace {

// KWin's host window through the desktop, in the host's coordinates.
class KWinHostWindowsPlaced final : public HostWindowManager {
public:
    KWinHostWindowsPlaced(std::shared_ptr<KWinHostDesktop> desktop, std::shared_ptr<KWinHostWindows> windows)
        : desktop_(std::move(desktop)), windows_(std::move(windows)) {}
    std::optional<HostWindowState> mainWindow() override { return desktop_->hostWindow(); }
    std::vector<HostWorkArea> workAreas() override { return desktop_->hostWorkAreas(); }
    // Full screen carries no coordinates, so it goes straight to the script without a layout being
    // worked out.
    bool setMainWindowFullScreen(bool on) override { return windows_->setMainWindowFullScreen(on); }
    bool setMainWindowFrame(const DisplayBounds& frame) override { return desktop_->placeHostWindow(frame); }

private:
    std::shared_ptr<KWinHostDesktop> desktop_;
    std::shared_ptr<KWinHostWindows> windows_;
};

}  // namespace

// The window manager and the returned desktop share one KWinHostDesktop and one KWinHostWindows,
// so that frames and displays are converted with the same layout code and all requests queue on
// the same askMutex_.
std::shared_ptr<HostDesktop> kwinHostDesktop(std::shared_ptr<KWinHostWindows> windows,
                                             std::filesystem::path helper, KWinHostDesktop::Log log) {
    auto desktop = std::make_shared<KWinHostDesktop>(windows, std::move(helper), std::move(log));
    return withHostWindowManager(desktop, std::make_shared<KWinHostWindowsPlaced>(desktop, windows));
}

void KWinHostDesktop::associateMouseAndPointer(bool) {}

std::vector<DesktopScreen> KWinHostDesktop::screens() { return desktopScreensOf(displays()); }

}  // namespace lumora::platform
