/*
 * Moves and resizes windows on KDE by handing frames to a script running inside KWin. The script's
 * NextRequest call is answered with the oldest queued frame, or parked until send has one or the
 * idle time ends. What is known about windows comes from moves_, whose report methods are exported
 * on the same bus object, and the queries and monitors are passed on to it. Unlike the host
 * window's exchange, no result is awaited, so success means that a request was handed over or
 * queued. mutex_ guards the queue, the parked call and the loaded state.
 */
#include "lumora/platform/kde/kwin_window_moves.h"

#include <dlfcn.h>
#include <sdbus-c++/sdbus-c++.h>

#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <utility>

#include "lumora/platform/dbus/session_bus_connection.h"
#include "lumora/platform/kde/kwin_host_windows.h"

namespace lumora::platform {
namespace {

constexpr const char* kScriptingPath = "/Scripting";
// How long the script's call for work waits when there is none: well inside the bus's own timeout of
// its call, so that the script's next call follows the answer.
constexpr std::chrono::milliseconds kIdleAnswer{10000};

bool finiteValue(double value) { return std::isfinite(value); }

}  // namespace

// Finds the script from the place of the library that contains this very function, so it works
// wherever the bundle lies. Three parents lead from the library's file up to Contents. If dladdr
// cannot name the library the path is empty, which kwinForScript then refuses as not being a file.
std::filesystem::path installedKWinScript() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&installedKWinScript), &info) == 0 || !info.dli_fname) return {};
    // Contents/Frameworks/LumoraPlatform.framework/libLumoraPlatform.so -> Contents/Resources/KWin/
    const std::filesystem::path library = std::filesystem::absolute(info.dli_fname);
    return library.parent_path().parent_path().parent_path() / "Resources" / "KWin" / kKWinScriptFile;
}

// Registers the object first and loads the script last, because a running script calls the object
// straight away. On any failure the half-built instance is shut down and nullptr returned, with
// the reason in why.
std::shared_ptr<KWinWindowMoves> KWinWindowMoves::open(std::shared_ptr<sdbus::IConnection> connection,
                                                       std::shared_ptr<DispatchQueue> queue,
                                                       const std::filesystem::path& script, pid_t ownProcess,
                                                       Log log, std::string* why) {
    const auto kwin = kwinForScript(connection.get(), script, why);
    if (!kwin) return nullptr;
    const auto fail = [why](std::string text) -> std::shared_ptr<KWinWindowMoves> {
        if (why) *why = std::move(text);
        return nullptr;
    };
    auto moves = std::shared_ptr<KWinWindowMoves>(
        new KWinWindowMoves(std::move(connection), std::move(queue), ownProcess, std::move(log)));
    moves->kwinOwner_ = *kwin;
    try {
        moves->object_ = sdbus::createObject(*moves->connection_, kKWinMovesPath);
        // object_ keeps these handlers and belongs to this instance, so they hold it weakly; a
        // strong pointer would keep it from ever being destroyed.
        const std::weak_ptr<KWinWindowMoves> weak = moves;
        moves->moves_->exportReport(
            *moves->object_, kKWinMovesInterface,
            [weak](const std::string& sender) {
                const auto self = weak.lock();
                return self && self->fromKWin(sender);
            },
            "only KWin reports window moves");
        moves->object_->registerMethod(kKWinMovesInterface, "NextRequest", "", "s",
                                       [weak](sdbus::MethodCall call) {
                                           const auto self = weak.lock();
                                           if (!self || !self->fromKWin(call.getSender())) {
                                               throw sdbus::Error("org.freedesktop.DBus.Error.AccessDenied",
                                                                  "only KWin asks for window moves");
                                           }
                                           self->nextRequest(std::move(call));
                                       });
        moves->object_->finishRegistration();
        moves->scripting_ = sdbus::createProxy(*moves->connection_, kKWinService, kScriptingPath);
        {
            // Set first: the script's first calls may come before loadScript's answer.
            std::lock_guard lock(moves->mutex_);
            moves->loaded_ = true;
        }
        // A script of ours left loaded (a run that did not quit, or the glasses' host's) is loaded anew.
        std::string refused;
        if (!loadKWinScript(*moves->scripting_, script, kKWinScriptName, &refused)) {
            moves->shutDown();
            return fail(refused);
        }
    } catch (const sdbus::Error& failure) {
        moves->shutDown();
        return fail("KWin's scripting did not answer: " + failure.getMessage());
    }
    return moves;
}

KWinWindowMoves::KWinWindowMoves(std::shared_ptr<sdbus::IConnection> connection,
                                 std::shared_ptr<DispatchQueue> queue, pid_t ownProcess, Log log)
    : connection_(std::move(connection)),
      queue_(std::move(queue)),
      ownProcess_(ownProcess),
      moves_(std::make_shared<ReportedWindowMoves>(queue_, ownProcess)),
      log_(std::move(log)) {}

KWinWindowMoves::~KWinWindowMoves() { shutDown(); }

// Clearing loaded_ first makes fromKWin refuse further calls and send refuse further requests
// while the rest is taken down. Requests still queued are dropped. The parked call is told to quit
// before the script is unloaded, while there is still someone to receive it.
void KWinWindowMoves::shutDown() {
    bool loaded = false;
    std::unique_ptr<sdbus::MethodCall> waiting;
    {
        std::lock_guard lock(mutex_);
        loaded = std::exchange(loaded_, false);
        waiting = std::move(waiting_);
        requests_.clear();
    }
    moves_->stop();
    if (waiting) answer(std::move(*waiting), "{\"quit\":true}");
    if (loaded && scripting_) unloadKWinScript(*scripting_, kKWinScriptName, log_);
    object_.reset();
    scripting_.reset();
}

bool KWinWindowMoves::fromKWin(const std::string& sender) {
    std::lock_guard lock(mutex_);
    return loaded_ && !sender.empty() && sender == kwinOwner_;
}

std::optional<std::string> KWinWindowMoves::kwinId(WindowHandle window) const { return moves_->id(window); }

// Becomes true with the first NextRequest from KWin and is not cleared here afterwards, so it
// tells that the script has reached this object once, not that it is running at this moment.
bool KWinWindowMoves::scriptAnswers() const {
    std::lock_guard lock(mutex_);
    return polled_;
}

// Either hands out the oldest request or parks the call, so a parked call and queued requests do
// not exist together. Each parked call gets a new serial, by which its idle timer recognises it.
void KWinWindowMoves::nextRequest(sdbus::MethodCall call) {
    std::optional<Request> request;
    std::unique_ptr<sdbus::MethodCall> replaced;
    std::uint64_t serial = 0;
    {
        std::lock_guard lock(mutex_);
        polled_ = true;
        if (!requests_.empty()) {
            request = requests_.front();
            requests_.pop_front();
        } else {
            replaced = std::exchange(waiting_, std::make_unique<sdbus::MethodCall>(std::move(call)));
            serial = ++waitingSerial_;
        }
    }
    if (replaced) answer(std::move(*replaced), "{}");
    if (request) {
        answer(std::move(call), *request);
        return;
    }
    // Set on the main queue: a queue need not take delayed tasks from other threads.
    queue_->post([weak = weak_from_this(), serial] {
        const auto self = weak.lock();
        if (self) self->queue_->postAfter(kIdleAnswer, [weak, serial] { answerIdle(weak, serial); });
    });
}

// A timer may fire for a call that is long gone. If call 4 was replaced by call 5, the timer of 4
// sees that the serials differ and leaves 5 its full time. If send already used call 4, waiting_
// is empty and nothing is answered.
void KWinWindowMoves::answerIdle(const std::weak_ptr<KWinWindowMoves>& weak, std::uint64_t serial) {
    const auto self = weak.lock();
    if (!self) return;
    std::unique_ptr<sdbus::MethodCall> idle;
    {
        std::lock_guard lock(self->mutex_);
        if (self->waitingSerial_ != serial) return;
        idle = std::move(self->waiting_);
    }
    if (idle) answer(std::move(*idle), "{}");
}

// The title decides how the script is told which window is meant: setFrame leaves it empty and
// names KWin's id, while placeOwnWindow gives a title together with the process.
void KWinWindowMoves::answer(sdbus::MethodCall call, const Request& request) {
    nlohmann::json text{{"frame", {request.x, request.y, request.width, request.height}}};
    if (request.title.empty()) {
        text["id"] = request.id;
    } else {
        text["title"] = request.title;
        text["pid"] = request.process;
    }
    answer(std::move(call), text.dump());
}

void KWinWindowMoves::answer(sdbus::MethodCall call, const std::string& text) {
    try {
        auto reply = call.createReply();
        reply << text;
        reply.send();
    } catch (const sdbus::Error&) {
        // The script went (KWin ended or unloaded it): nobody waits for the answer.
    }
}

std::optional<RunningApplication> KWinWindowMoves::frontmostApplication() {
    return moves_->frontmostApplication();
}

std::optional<WindowHandle> KWinWindowMoves::frontWindow(std::int64_t processIdentifier) {
    return moves_->frontWindow(processIdentifier);
}

std::optional<WindowPoint> KWinWindowMoves::position(WindowHandle window) { return moves_->position(window); }

std::optional<WindowSize> KWinWindowMoves::size(WindowHandle window) { return moves_->size(window); }

// A request always carries a whole frame, so the size last known to moves_ is sent along with the
// new position. If no size is known for the window, nothing is sent and the result is false;
// setSize does the same with the position.
bool KWinWindowMoves::setPosition(WindowHandle window, WindowPoint position) {
    const auto current = size(window);
    return current && setFrame(window, position, *current);
}

bool KWinWindowMoves::setSize(WindowHandle window, WindowSize size) {
    const auto current = position(window);
    return current && setFrame(window, *current, size);
}

// Refuses values that are not finite and sizes below 1 before looking the window up, then sends
// whole numbers: x 99.5 goes out as 100. movableId gives nothing for a window that is not to be
// moved, and the result is then false.
bool KWinWindowMoves::setFrame(WindowHandle window, WindowPoint position, WindowSize size) {
    if (!finiteValue(position.x) || !finiteValue(position.y) || !finiteValue(size.width) ||
        !finiteValue(size.height) || size.width < 1 || size.height < 1) {
        return false;
    }
    const auto id = moves_->movableId(window);
    if (!id) return false;
    return send({*id, {}, 0, std::round(position.x), std::round(position.y), std::round(size.width),
                 std::round(size.height)});
}

// Needs no window handle: the window is named by its title and this process's pid. An empty title
// is refused because answer would take it as a request by id, and the id here is empty.
bool KWinWindowMoves::placeOwnWindow(const std::string& title, WindowPoint position, WindowSize size) {
    if (title.empty() || !finiteValue(position.x) || !finiteValue(position.y) || !finiteValue(size.width) ||
        !finiteValue(size.height) || size.width < 1 || size.height < 1) {
        return false;
    }
    Request request{{},
                    title,
                    static_cast<std::int64_t>(ownProcess_),
                    std::round(position.x),
                    std::round(position.y),
                    std::round(size.width),
                    std::round(size.height)};
    return send(std::move(request));
}

// Uses the parked call if there is one and queues the request otherwise, in the order of the calls
// to send. The decision is made under the lock so that a NextRequest arriving meanwhile cannot
// miss the request, while the bus reply itself is sent without the lock.
bool KWinWindowMoves::send(Request request) {
    std::unique_ptr<sdbus::MethodCall> waiting;
    {
        std::lock_guard lock(mutex_);
        if (!loaded_) return false;
        waiting = std::move(waiting_);
        if (!waiting) requests_.push_back(request);
    }
    if (waiting) answer(std::move(*waiting), request);
    return true;
}

std::optional<PointerEventSource::Token> KWinWindowMoves::addGlobalMonitor(std::uint64_t eventMask,
                                                                           Handler handler) {
    return moves_->addMonitor(eventMask, std::move(handler));
}

void KWinWindowMoves::removeMonitor(Token token) { moves_->removeMonitor(token); }

}  // namespace lumora::platform
