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
constexpr const char* kScriptingInterface = "org.kde.kwin.Scripting";
// How long the script's call for work waits when there is none: well inside the bus's own timeout of
// its call, so that the script's next call follows the answer.
constexpr std::chrono::milliseconds kIdleAnswer{10000};

bool finiteValue(double value) { return std::isfinite(value); }

}  // namespace

std::filesystem::path installedKWinScript() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&installedKWinScript), &info) == 0 || !info.dli_fname) return {};
    // Contents/Frameworks/LumoraPlatform.framework/libLumoraPlatform.so -> Contents/Resources/KWin/
    const std::filesystem::path library = std::filesystem::absolute(info.dli_fname);
    return library.parent_path().parent_path().parent_path() / "Resources" / "KWin" / kKWinScriptFile;
}

std::shared_ptr<KWinWindowMoves> KWinWindowMoves::open(std::shared_ptr<sdbus::IConnection> connection,
                                                       std::shared_ptr<DispatchQueue> queue,
                                                       const std::filesystem::path& script, pid_t ownProcess,
                                                       Log log, std::string* why) {
    const auto fail = [why](std::string text) -> std::shared_ptr<KWinWindowMoves> {
        if (why) *why = std::move(text);
        return nullptr;
    };
    if (!connection) return fail("no session bus");
    std::error_code error;
    if (!std::filesystem::is_regular_file(script, error)) {
        return fail("our KWin script is not installed (" + script.string() + ")");
    }
    const auto kwin = busNameOwner(*connection, kKWinService);
    if (!kwin) return fail("KWin (org.kde.KWin) does not answer on the session bus");
    auto moves = std::shared_ptr<KWinWindowMoves>(
        new KWinWindowMoves(std::move(connection), std::move(queue), ownProcess, std::move(log)));
    moves->kwinOwner_ = *kwin;
    try {
        moves->object_ = sdbus::createObject(*moves->connection_, kKWinMovesPath);
        const std::weak_ptr<KWinWindowMoves> weak = moves;
        moves->object_->registerMethod(kKWinMovesInterface, "Report", "ss", "",
                                       [weak](sdbus::MethodCall call) {
                                           const auto self = weak.lock();
                                           if (!self || !self->fromKWin(call.getSender())) {
                                               throw sdbus::Error("org.freedesktop.DBus.Error.AccessDenied",
                                                                  "only KWin reports window moves");
                                           }
                                           std::string event;
                                           std::string details;
                                           call >> event >> details;
                                           self->reported(event, details);
                                           call.createReply().send();
                                       });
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
      log_(std::move(log)) {}

KWinWindowMoves::~KWinWindowMoves() { shutDown(); }

void KWinWindowMoves::shutDown() {
    bool loaded = false;
    std::unique_ptr<sdbus::MethodCall> waiting;
    {
        std::lock_guard lock(mutex_);
        loaded = std::exchange(loaded_, false);
        waiting = std::move(waiting_);
        requests_.clear();
    }
    if (waiting) answer(std::move(*waiting), "{\"quit\":true}");
    if (loaded && scripting_) {
        try {
            bool unloaded = false;
            scripting_->callMethod("unloadScript")
                .onInterface(kScriptingInterface)
                .withArguments(std::string(kKWinScriptName))
                .storeResultsTo(unloaded);
        } catch (const sdbus::Error& error) {
            if (log_) log_("KWin did not unload our script: " + error.getMessage());
        }
    }
    object_.reset();
    scripting_.reset();
}

bool KWinWindowMoves::fromKWin(const std::string& sender) {
    std::lock_guard lock(mutex_);
    return loaded_ && !sender.empty() && sender == kwinOwner_;
}

std::optional<std::string> KWinWindowMoves::kwinId(WindowHandle window) const {
    std::lock_guard lock(mutex_);
    const auto it = windows_.find(window);
    if (it == windows_.end()) return std::nullopt;
    return it->second.id;
}

bool KWinWindowMoves::scriptAnswers() const {
    std::lock_guard lock(mutex_);
    return polled_;
}

void KWinWindowMoves::reported(const std::string& event, const std::string& details) {
    const auto parsed = nlohmann::json::parse(details, nullptr, false);
    const auto number = [&parsed](const char* key, std::size_t i) -> std::optional<double> {
        const auto it = parsed.find(key);
        if (it == parsed.end() || !it->is_array() || it->size() <= i || !(*it)[i].is_number())
            return std::nullopt;
        const double value = (*it)[i].get<double>();
        return finiteValue(value) ? std::optional<double>(value) : std::nullopt;
    };
    if (!parsed.is_object() || !parsed.contains("id") || !parsed["id"].is_string() ||
        !parsed.contains("pid") || !parsed["pid"].is_number_integer()) {
        return;
    }
    const auto x = number("frame", 0), y = number("frame", 1), width = number("frame", 2),
               height = number("frame", 3), cursorX = number("cursor", 0), cursorY = number("cursor", 1);
    if (!x || !y || !width || !height || !cursorX || !cursorY) return;
    Window window;
    window.id = parsed["id"].get<std::string>();
    window.process = parsed["pid"].get<std::int64_t>();
    if (parsed.contains("resourceClass") && parsed["resourceClass"].is_string()) {
        window.resourceClass = parsed["resourceClass"].get<std::string>();
    }
    window.x = *x;
    window.y = *y;
    window.width = *width;
    window.height = *height;
    if (window.process == ownProcess_) return;  // our own windows are neither followed nor moved

    std::optional<PointerEventType> type;
    if (event == "start")
        type = PointerEventType::leftMouseDown;
    else if (event == "step")
        type = PointerEventType::leftMouseDragged;
    else if (event == "finish")
        type = PointerEventType::leftMouseUp;
    else if (event != "frame" && event != "closed")
        return;
    // Taken in on the main queue with the event it comes with, so that a handler reads the window as
    // it was at that event, not as later reports already on their way have it.
    queue_->post(
        [weak = weak_from_this(), window, type, closed = event == "closed", px = *cursorX, py = *cursorY] {
            const auto self = weak.lock();
            if (!self) return;
            {
                std::lock_guard lock(self->mutex_);
                if (closed) {
                    if (const auto it = self->handles_.find(window.id); it != self->handles_.end()) {
                        self->windows_.erase(it->second);
                        if (self->front_ == it->second) self->front_.reset();
                        self->handles_.erase(it);
                    }
                    return;
                }
                auto [it, added] = self->handles_.emplace(window.id, self->nextHandle_);
                if (added) ++self->nextHandle_;
                self->windows_[it->second] = window;
                // The window a user moves is the one in front, as KWin raises it.
                if (type) self->front_ = it->second;
            }
            if (type) self->deliver(*type, px, py);
        });
}

void KWinWindowMoves::deliver(PointerEventType type, double x, double y) {
    // Copied first: a handler may add or remove monitors.
    std::vector<Handler> handlers;
    for (const auto& [token, monitor] : monitors_) {
        if (monitor.mask & pointerEventMaskBit(type)) handlers.push_back(monitor.handler);
    }
    const PointerEvent event{type, x, y, std::chrono::steady_clock::now(), false};
    for (const auto& handler : handlers) handler(event);
}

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
    std::lock_guard lock(mutex_);
    if (!front_) return std::nullopt;
    const Window& window = windows_.at(*front_);
    return RunningApplication{window.resourceClass, window.process};
}

std::optional<WindowHandle> KWinWindowMoves::frontWindow(std::int64_t processIdentifier) {
    std::lock_guard lock(mutex_);
    if (front_ && windows_.at(*front_).process == processIdentifier) return front_;
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
        if (it->second.process == processIdentifier) return it->first;
    }
    return std::nullopt;
}

std::optional<WindowPoint> KWinWindowMoves::position(WindowHandle window) {
    std::lock_guard lock(mutex_);
    const auto it = windows_.find(window);
    if (it == windows_.end()) return std::nullopt;
    return WindowPoint{it->second.x, it->second.y};
}

std::optional<WindowSize> KWinWindowMoves::size(WindowHandle window) {
    std::lock_guard lock(mutex_);
    const auto it = windows_.find(window);
    if (it == windows_.end()) return std::nullopt;
    return WindowSize{it->second.width, it->second.height};
}

bool KWinWindowMoves::setPosition(WindowHandle window, WindowPoint position) {
    const auto current = size(window);
    return current && setFrame(window, position, *current);
}

bool KWinWindowMoves::setSize(WindowHandle window, WindowSize size) {
    const auto current = position(window);
    return current && setFrame(window, *current, size);
}

bool KWinWindowMoves::setFrame(WindowHandle window, WindowPoint position, WindowSize size) {
    if (!finiteValue(position.x) || !finiteValue(position.y) || !finiteValue(size.width) ||
        !finiteValue(size.height) || size.width < 1 || size.height < 1) {
        return false;
    }
    Request request;
    {
        std::lock_guard lock(mutex_);
        const auto it = windows_.find(window);
        if (!loaded_ || it == windows_.end() || it->second.process == ownProcess_) return false;
        request = {it->second.id,
                   {},
                   0,
                   std::round(position.x),
                   std::round(position.y),
                   std::round(size.width),
                   std::round(size.height)};
    }
    return send(std::move(request));
}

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
    const Token token = nextToken_++;
    monitors_[token] = {eventMask, std::move(handler)};
    return token;
}

void KWinWindowMoves::removeMonitor(Token token) { monitors_.erase(token); }

}  // namespace lumora::platform
