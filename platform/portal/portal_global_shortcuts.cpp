/*
 * Registers global shortcuts with the desktop through its GlobalShortcuts portal and passes their
 * activations to a handler. open() installs one signal match; bind() then creates a portal
 * session, binds the shortcuts in it and keeps its path in session_, and the match drops signals
 * of other sessions. The signal callback, setActivationHandler() and closeSession() share
 * session_, queue_ and activated_ under mutex_, while bindMutex_ lets one bind run at a time. Two
 * free functions, apart from this, read a systemd unit and an application id out of cgroup text.
 */
#include "lumora/platform/portal/portal_global_shortcuts.h"

#include <regex>
#include <sstream>

namespace lumora::platform {
namespace {

using BusShortcut = sdbus::Struct<std::string, PortalOptions>;

// Words a failure by how far the request got: without a response, reply.failure holds the bus
// error or the timeout. Whatever is neither missing nor cancelled reads as a refusal, including a
// CreateSession that succeeded but gave no session handle.
std::string failureOf(const PortalReply& reply, const std::string& step) {
    if (!reply.response) return "the desktop's GlobalShortcuts portal did not answer (" + step + ": " + reply.failure + ")";
    if (*reply.response == PortalResponse::cancelled) return "the desktop's shortcut dialog was dismissed";
    return "the desktop refused the shortcut (" + step + ")";
}

}  // namespace

// Walks the path from its last element towards the root. For
// "0::/app.slice/app-org.example.Foo-12.scope/sub", "sub" has no unit suffix and is cut off, then
// the ".scope" element is returned. Without a match the result is empty.
std::string systemdUnitOfCgroup(const std::string& cgroup) {
    // The unified hierarchy's line ("0::/user.slice/.../app.slice/app-....scope"); its last element that
    // names a unit.
    std::istringstream lines(cgroup);
    std::string line;
    std::string unit;
    while (std::getline(lines, line)) {
        if (line.rfind("0::", 0) != 0) continue;
        std::string path = line.substr(3);
        while (!path.empty()) {
            const auto slash = path.rfind('/');
            const std::string element = path.substr(slash == std::string::npos ? 0 : slash + 1);
            for (const char* suffix : {".scope", ".service"}) {
                const std::string end = suffix;
                // The element must be longer than the suffix: a bare ".scope" names no unit, and
                // the subtraction cannot wrap.
                if (element.size() > end.size() && element.compare(element.size() - end.size(), end.size(), end) == 0)
                    return element;
            }
            // Without a slash the element was the whole remaining path, so no parent is left to
            // try.
            if (slash == std::string::npos) break;
            path.erase(slash);
        }
    }
    return unit;
}

// "app-gnome-org.example.Foo-123.scope" gives "org.example.Foo": the launcher group takes
// "gnome-", the lazy id stops as soon as "-123" and the suffix fit the rest. "app-foo.scope" has
// too few dots and gives an empty id, as does text without a unit.
std::string appIdOfCgroup(const std::string& cgroup) {
    // As the portals read it: app-[<launcher>-]<id>[-<random>|@<random>][-autostart].scope|.service|.slice,
    // where the id has at least three dot-separated parts.
    static const std::regex unitPattern(
        R"(^app-(?:[[:alnum:]]+-)?(.+?\..+?\..+?)(?:[@-][[:alnum:]]*)?(?:-autostart)?(?:\.scope|\.service|\.slice)$)");
    // The match holds iterators into this string, so it has to be a named one that outlives the
    // match.
    const std::string unit = systemdUnitOfCgroup(cgroup);
    std::smatch match;
    if (!std::regex_match(unit, match, unitPattern)) return {};
    return match[1].str();
}

// A factory, because the signal callback needs a weak pointer, and that exists only once a shared
// pointer owns the object. Returns null when the match cannot be installed.
std::shared_ptr<PortalGlobalShortcuts> PortalGlobalShortcuts::open(std::shared_ptr<PortalRequests> requests,
                                                                   std::chrono::milliseconds callTimeout,
                                                                   std::chrono::milliseconds bindTimeout) {
    auto shortcuts = std::shared_ptr<PortalGlobalShortcuts>(
        new PortalGlobalShortcuts(std::move(requests), callTimeout, bindTimeout));
    // The object keeps the match and the match keeps the callback; a shared pointer in there would
    // keep the object alive for good.
    std::weak_ptr<PortalGlobalShortcuts> weak = shortcuts;
    try {
        // Only the portal's own signal; only our session's shortcuts are taken (checked in the handler).
        shortcuts->activations_ = shortcuts->requests_->connection().addMatch(
            std::string("type='signal',sender='") + kPortalService + "',path='" + kPortalPath + "',interface='" +
                kPortalGlobalShortcutsInterface + "',member='Activated'",
            [weak](sdbus::Message& message) {
                auto self = weak.lock();
                if (!self) return;
                sdbus::ObjectPath session;
                std::string id;
                try {
                    // Only the two leading arguments are needed; the rest of the signal stays
                    // unread.
                    message >> session >> id;
                } catch (const sdbus::Error&) {
                    return;
                }
                std::shared_ptr<DispatchQueue> queue;
                std::function<void(const std::string&)> activated;
                {
                    // Queue and handler are copied under the lock and used after it, so posting
                    // never happens with mutex_ held.
                    std::lock_guard lock(self->mutex_);
                    if (self->session_.empty() || session != self->session_) return;
                    queue = self->queue_;
                    activated = self->activated_;
                }
                if (queue && activated) queue->post([activated, id] { activated(id); });
            });
    } catch (const sdbus::Error&) {
        return nullptr;
    }
    return shortcuts;
}

PortalGlobalShortcuts::PortalGlobalShortcuts(std::shared_ptr<PortalRequests> requests,
                                             std::chrono::milliseconds callTimeout,
                                             std::chrono::milliseconds bindTimeout)
    : requests_(std::move(requests)), callTimeout_(callTimeout), bindTimeout_(bindTimeout) {}

// The match is dropped before the session is closed, so activations stop first. closeSession()
// still needs requests_, which lives until the body has ended.
PortalGlobalShortcuts::~PortalGlobalShortcuts() {
    activations_ = {};
    closeSession();
}

std::string PortalGlobalShortcuts::binderName() const { return "the desktop's GlobalShortcuts portal"; }

// Both are replaced under one lock, so an activation never pairs a new queue with an old handler.
// If either is empty, activations are dropped.
void PortalGlobalShortcuts::setActivationHandler(std::shared_ptr<DispatchQueue> queue,
                                                 std::function<void(const std::string& id)> activated) {
    std::lock_guard lock(mutex_);
    queue_ = std::move(queue);
    activated_ = std::move(activated);
}

void PortalGlobalShortcuts::closeSession() {
    std::string session;
    {
        std::lock_guard lock(mutex_);
        // Taking the path out first makes the callback ignore this session at once and leaves a
        // second caller nothing to close. The bus call, which can last up to callTimeout_, then
        // runs without the lock.
        session = std::exchange(session_, {});
    }
    if (session.empty()) return;
    try {
        auto proxy = sdbus::createProxy(requests_->connection(), kPortalService, session);
        proxy->callMethod("Close").onInterface(kPortalSessionInterface).withTimeout(callTimeout_);
    } catch (const sdbus::Error&) {
        // closed already
    }
}

// Each call replaces the earlier binding as a whole. An empty list therefore only ends the old
// session and returns no failure.
GlobalShortcutsAnswer PortalGlobalShortcuts::bind(const std::vector<GlobalShortcutRequest>& shortcuts) {
    // Held through the desktop's dialog, which is why it is not mutex_: activations and
    // setActivationHandler() need not wait for it.
    std::lock_guard bindLock(bindMutex_);
    closeSession();
    GlobalShortcutsAnswer answer;
    if (shortcuts.empty()) return answer;
    PortalOptions create;
    create["session_handle_token"] = sdbus::Variant(requests_->newToken());
    const auto created =
        requests_->request(kPortalGlobalShortcutsInterface, "CreateSession", {}, std::move(create), callTimeout_);
    const std::string session = portalText(created.results, "session_handle");
    if (!created.succeeded() || session.empty()) {
        answer.failure = failureOf(created, "CreateSession");
        return answer;
    }
    {
        std::lock_guard lock(mutex_);
        session_ = session;  // from here on its activations are ours
    }
    std::vector<BusShortcut> asked;
    for (const auto& shortcut : shortcuts) {
        PortalOptions properties;
        properties["description"] = sdbus::Variant(shortcut.description);
        const std::string trigger = shortcutTrigger(shortcut.preferred);
        // Without a usable trigger the property is left out rather than sent empty.
        if (!trigger.empty()) properties["preferred_trigger"] = sdbus::Variant(trigger);
        asked.emplace_back(shortcut.id, std::move(properties));
    }
    const sdbus::ObjectPath path(session);
    // request() appends the options after the three arguments written here. bindTimeout_ applies
    // because the user may have to answer a dialog first.
    const auto bound = requests_->request(
        kPortalGlobalShortcutsInterface, "BindShortcuts",
        [&path, &asked](sdbus::MethodCall& call) { call << path << asked << std::string(); }, {}, bindTimeout_);
    if (!bound.succeeded()) {
        answer.failure = failureOf(bound, "BindShortcuts");
        closeSession();
        return answer;
    }
    const auto found = bound.results.find("shortcuts");
    // The signature is checked before get(), which throws on a value of another type; a reply
    // without a proper list ends up as an empty answer.
    if (found != bound.results.end() && found->second.peekValueType() == "a(sa{sv})") {
        for (const auto& shortcut : found->second.get<std::vector<BusShortcut>>()) {
            answer.bound.push_back({shortcut.get<0>(), portalText(shortcut.get<1>(), "trigger_description")});
        }
    }
    // A partial list counts as success, so the caller has to compare the returned ids with those
    // it asked for.
    if (answer.bound.empty()) {
        answer.failure = "the desktop bound none of the shortcuts";
        closeSession();
    }
    return answer;
}

}  // namespace lumora::platform
