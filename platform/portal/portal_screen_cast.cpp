/*
 * Captures the desktop's monitors through the ScreenCast portal and PipeWire. fetchContent()
 * starts a portal session if there is none, matches its streams to our displays and records the
 * PipeWire node of each match; makeStream() looks the node up, so it needs an earlier
 * fetchContent(). A restore token kept in a JSON file lets a later run ask for the same choice
 * again. Session, nodes and PipeWire connection are guarded by one mutex, while the portal's
 * Closed signal only sets a flag that the next fetch acts on.
 */
#include "lumora/platform/portal/portal_screen_cast.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <system_error>

#include "lumora/platform/clock.h"
#include "lumora/platform/shared_file.h"
#include "lumora/platform/stored_json.h"

namespace lumora::platform {
namespace {

// The portal's source types, persist modes and cursor modes, with its raw values.
constexpr std::uint32_t kMonitorSources = 1;
constexpr std::uint32_t kPersistUntilRevoked = 2;
constexpr std::uint32_t kPortalCursorEmbedded = 2;

// Names the token both in the results of Start and in the token file; a changed value would miss
// the tokens already stored.
constexpr const char* kTokenKey = "restore_token";

using BusStream = sdbus::Struct<std::uint32_t, PortalOptions>;
using BusPair = sdbus::Struct<std::int32_t, std::int32_t>;

// Tests the signature first, because get() throws on a value of another type.
std::optional<BusPair> pairOf(const PortalOptions& properties, const char* key) {
    const auto found = properties.find(key);
    if (found == properties.end() || found->second.peekValueType() != "(ii)") return std::nullopt;
    return found->second.get<BusPair>();
}

// A stream without a size gets no place and can never be matched. One with a size of 1920 x 1080
// but no position gets NaN for x and y, which sends it to matching by size.
std::vector<PortalStream> streamsOf(const PortalOptions& results) {
    std::vector<PortalStream> streams;
    const auto found = results.find("streams");
    if (found == results.end() || found->second.peekValueType() != "a(ua{sv})") return streams;
    for (const auto& stream : found->second.get<std::vector<BusStream>>()) {
        PortalStream entry{stream.get<0>(), std::nullopt};
        const auto position = pairOf(stream.get<1>(), "position");
        const auto size = pairOf(stream.get<1>(), "size");
        if (size) {
            entry.place = DisplayBounds{position ? double(position->get<0>()) : 0.0,
                                        position ? double(position->get<1>()) : 0.0, double(size->get<0>()),
                                        double(size->get<1>())};
            // Zero would not do as the mark, since 0,0 is a real position.
            if (!position) entry.place->x = entry.place->y = std::nan("");
        }
        streams.push_back(entry);
    }
    return streams;
}

// Compares rounded values, so a width of 1919.6 equals 1920.
bool sameSize(const DisplayBounds& a, const DisplayBounds& b) {
    return std::lround(a.width) == std::lround(b.width) && std::lround(a.height) == std::lround(b.height);
}

// Neither position may be NaN, as lround has no defined result for it; the caller tests that
// first.
bool samePlace(const DisplayBounds& a, const DisplayBounds& b) {
    return std::lround(a.x) == std::lround(b.x) && std::lround(a.y) == std::lround(b.y) && sameSize(a, b);
}

}  // namespace

std::string portalCaptureDeclinedText() {
    return "the screens were not shared: the desktop's screen-sharing dialog was dismissed";
}

PortalScreenCast::PortalScreenCast(std::shared_ptr<PortalRequests> requests, std::chrono::milliseconds callTimeout,
                                   std::chrono::milliseconds chooserTimeout)
    : requests_(std::move(requests)), callTimeout_(callTimeout), chooserTimeout_(chooserTimeout) {}

// Runs the portal's steps in their fixed order: create the session, select sources, start, open
// the PipeWire remote. On success the session stays open and the caller has to close it; on
// failure it is closed here and its path cleared.
PortalScreenCastStart PortalScreenCast::start(const std::string& restoreToken) {
    using Outcome = PortalScreenCastStart::Outcome;
    PortalScreenCastStart result;
    // Sorts a failed step into three outcomes that startSession() treats differently: only refused
    // leads to a second try without the token. It also closes a session that already exists.
    const auto ended = [&result, this](const PortalReply& reply, const std::string& step) {
        if (!reply.response) {
            result.outcome = Outcome::unavailable;
            result.reason = "no screen-cast portal answered (" + step + ": " + reply.failure + ")";
        } else if (*reply.response == PortalResponse::cancelled) {
            result.outcome = Outcome::declined;
            result.reason = portalCaptureDeclinedText();
        } else {
            result.outcome = Outcome::refused;
            result.reason = "the desktop's screen-cast portal refused to share the screens (" + step + ")";
        }
        if (!result.session.empty()) closeSession(result.session);
        result.session.clear();
        return result;
    };

    PortalOptions create;
    create["session_handle_token"] = sdbus::Variant(requests_->newToken());
    const auto created =
        requests_->request(kPortalScreenCastInterface, "CreateSession", {}, std::move(create), callTimeout_);
    if (!created.succeeded()) return ended(created, "CreateSession");
    result.session = portalText(created.results, "session_handle");
    if (result.session.empty()) {
        // The request itself succeeded, so a made-up ended reply is passed to have this reported
        // as refused.
        return ended(PortalReply{PortalResponse::ended, {}, {}}, "CreateSession gave no session");
    }
    const sdbus::ObjectPath session(result.session);
    const auto withSession = [&session](sdbus::MethodCall& call) { call << session; };

    PortalOptions select;
    select["types"] = sdbus::Variant(kMonitorSources);
    select["multiple"] = sdbus::Variant(true);
    select["persist_mode"] = sdbus::Variant(kPersistUntilRevoked);
    // Frames show the pointer, drawn into them by the desktop, where its portal offers that: the
    // frontend refuses a mode its backend does not offer, so one that offers none is asked for none.
    const auto cursorModes =
        requests_->numberProperty(kPortalScreenCastInterface, "AvailableCursorModes", nullptr, callTimeout_);
    // The property is a bit mask: 7 & 2 is 2 and the mode is requested, 1 & 2 is 0 and it is not.
    // A property that could not be read counts as 0.
    if (cursorModes.value_or(0) & kPortalCursorEmbedded) {
        select["cursor_mode"] = sdbus::Variant(kPortalCursorEmbedded);
    }
    if (!restoreToken.empty()) select["restore_token"] = sdbus::Variant(restoreToken);
    const auto selected =
        requests_->request(kPortalScreenCastInterface, "SelectSources", withSession, std::move(select), callTimeout_);
    if (!selected.succeeded()) {
        // The frontend refuses a token it cannot read as a call error: that is the token refused, not
        // the portal missing.
        if (!selected.response && !restoreToken.empty()) {
            // The made-up ended reply yields refused, on which startSession() drops the token and
            // asks again; the original reply would yield unavailable.
            return ended(PortalReply{PortalResponse::ended, {}, {}}, "SelectSources: " + selected.failure);
        }
        return ended(selected, "SelectSources");
    }

    // This step may show the desktop's dialog and wait for the user, hence chooserTimeout_ and not
    // callTimeout_.
    const auto started = requests_->request(
        kPortalScreenCastInterface, "Start",
        [&session](sdbus::MethodCall& call) { call << session << std::string(); }, {}, chooserTimeout_);
    if (!started.succeeded()) return ended(started, "Start");
    // An empty list is no failure here; fetchContent() reports it when no display finds a stream.
    result.streams = streamsOf(started.results);
    result.restoreToken = portalText(started.results, kTokenKey);

    // This method returns the descriptor directly and sends no Response signal, so it does not go
    // through request().
    try {
        auto portal = sdbus::createProxy(requests_->connection(), kPortalService, kPortalPath);
        portal->callMethod("OpenPipeWireRemote")
            .onInterface(kPortalScreenCastInterface)
            .withTimeout(callTimeout_)
            .withArguments(session, PortalOptions{})
            .storeResultsTo(result.remote);
    } catch (const sdbus::Error& error) {
        result.outcome = Outcome::unavailable;
        result.reason = "the desktop's screen-cast portal opened no PipeWire remote: " + portalErrorText(error);
        // The session had started, so it must be closed here, or the desktop would go on sharing
        // with nobody reading.
        closeSession(result.session);
        result.session.clear();
        return result;
    }
    result.outcome = Outcome::started;
    return result;
}

// An error is ignored, because the desktop may have ended the session first.
void PortalScreenCast::closeSession(const std::string& session) {
    if (session.empty()) return;
    try {
        auto proxy = sdbus::createProxy(requests_->connection(), kPortalService, session);
        proxy->callMethod("Close").onInterface(kPortalSessionInterface).withTimeout(callTimeout_);
    } catch (const sdbus::Error&) {
        // closed already
    }
}

// The watch lasts as long as the returned slot is kept. An empty slot means that no match could be
// installed. The callback runs where the connection delivers its signals, so it should be short.
sdbus::Slot PortalScreenCast::watchClosed(const std::string& session, std::function<void()> closed) {
    try {
        return requests_->connection().addMatch(
            std::string("type='signal',sender='") + kPortalService + "',path='" + session + "',interface='" +
                kPortalSessionInterface + "',member='Closed'",
            [closed = std::move(closed)](sdbus::Message&) { closed(); });
    } catch (const sdbus::Error&) {
        return {};
    }
}

// Returns one entry per display, in the order of displays, holding the index of its stream or
// nothing. Exact places are matched first; streams without a position are then placed by size
// alone.
std::vector<std::optional<std::size_t>> matchStreamsToDisplays(
    const std::vector<PortalStream>& streams, const std::vector<std::pair<std::uint32_t, DisplayBounds>>& displays) {
    std::vector<std::optional<std::size_t>> match(displays.size());
    // A stream serves one display at most, even if two displays have the same bounds.
    std::vector<bool> taken(streams.size(), false);
    for (std::size_t d = 0; d < displays.size(); ++d) {
        for (std::size_t s = 0; s < streams.size(); ++s) {
            const auto& place = streams[s].place;
            // The NaN test has to come before samePlace(), which rounds the coordinates.
            if (!taken[s] && place && !std::isnan(place->x) && samePlace(*place, displays[d].second)) {
                match[d] = s;
                taken[s] = true;
                break;
            }
        }
    }
    // Streams without a position: by size, only where the size names one display.
    for (std::size_t s = 0; s < streams.size(); ++s) {
        const auto& place = streams[s].place;
        if (taken[s] || !place || !std::isnan(place->x)) continue;
        std::optional<std::size_t> only;
        int count = 0;
        // Counts all displays, also those matched already. With displays of 1920 x 1080 and 2560 x
        // 1440, a 2560 x 1440 stream finds one and takes index 1; with two displays of 2560 x 1440
        // it finds two and stays unmatched rather than being guessed.
        for (std::size_t d = 0; d < displays.size(); ++d) {
            if (sameSize(*place, displays[d].second)) {
                ++count;
                only = d;
            }
        }
        // A display matched by place keeps its stream. The count is tested first, as only is empty
        // when nothing fitted.
        if (count == 1 && !match[*only]) {
            match[*only] = s;
            taken[s] = true;
        }
    }
    return match;
}

PortalRestoreTokenFile::PortalRestoreTokenFile(std::filesystem::path file, Clock& clock, Log log)
    : file_(std::move(file)), clock_(clock), log_(std::move(log)) {}

std::filesystem::path PortalRestoreTokenFile::fileIn(const std::filesystem::path& dataFolder) {
    return dataFolder / "Capture" / "ScreenCastPortal.json";
}

namespace {

// What the file may hold: one restore token, with room for what a later version adds.
constexpr StoredJsonBounds kTokenFileBounds{64 * 1024, kStoredJsonNestingLimit, 256, 4096};

// The file's object, or nothing for bytes that are no such object.
std::optional<nlohmann::json> tokenDocument(const std::string& bytes) {
    auto parsed = parseStoredJson(bytes, kTokenFileBounds);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    // A missing token is fine, but one that is not a string makes the whole document count as
    // invalid. load() and store() can therefore read the key as a string.
    const auto token = parsed->find(kTokenKey);
    if (token != parsed->end() && !token->is_string()) return std::nullopt;
    return parsed;
}

}  // namespace

// Returns an empty string when there is no readable file or no token in it; start() then asks
// without one.
std::string PortalRestoreTokenFile::load() {
    std::optional<nlohmann::json> document;
    const auto state = loadSharedFile(
        file_, clock_,
        [&document](const std::string& bytes) {
            document = tokenDocument(bytes);
            return document.has_value();
        },
        [this](const std::string& line) {
            if (log_) log_(line);
        });
    // The document is set by the callback above, so it may be used only once the state says that
    // the bytes were read and accepted.
    if (state != SharedFileState::read) return {};
    return document->value(kTokenKey, std::string());
}

// An empty token removes the key instead of storing an empty string.
bool PortalRestoreTokenFile::store(const std::string& token) {
    std::error_code error;
    std::filesystem::create_directories(file_.parent_path(), error);
    // Filled by the first callback and used by the second, so the new content builds on what the
    // file holds at that moment. If nothing valid was there, it starts from an empty object.
    std::optional<nlohmann::json> onDisk;
    return mergeIntoSharedFile(
        file_, clock_,
        [&onDisk](const std::string& bytes) {
            onDisk = tokenDocument(bytes);
            return onDisk.has_value();
        },
        [&] {
            // Keys a newer version adds stay as they are.
            nlohmann::json document = onDisk.value_or(nlohmann::json::object());
            if (token.empty()) {
                document.erase(kTokenKey);
            } else {
                document[kTokenKey] = token;
            }
            return document.dump(2) + "\n";
        },
        [this](const std::string& line) {
            if (log_) log_("cannot keep the screen-cast restore token: " + line);
        });
}

PortalScreenCapture::PortalScreenCapture(std::shared_ptr<PortalScreenCast> cast,
                                         std::shared_ptr<PortalRestoreTokenFile> tokens, DisplaySource displays,
                                         PortalNodeStreams streams, std::function<void(const std::string&)> log,
                                         PortalRemoteConnections connections)
    : cast_(std::move(cast)),
      tokens_(std::move(tokens)),
      displays_(std::move(displays)),
      streams_(std::move(streams)),
      log_(std::move(log)),
      connections_(std::move(connections)) {}

// The PipeWire connection goes first, then the watch, so that our own Close is not taken for the
// desktop ending the session.
PortalScreenCapture::~PortalScreenCapture() {
    std::lock_guard lock(mutex_);
    remote_.reset();
    sessionClosed_ = {};
    if (session_) cast_->closeSession(session_->session);
}

// Returns nothing on success and the reason on failure. Runs with mutex_ held by fetchContent()
// and changes session_ only on success.
std::optional<std::string> PortalScreenCapture::startSession() {
    using Outcome = PortalScreenCastStart::Outcome;
    const std::string token = tokens_ ? tokens_->load() : std::string();
    auto start = cast_->start(token);
    // Only a refusal with a token is tried again. A dismissed dialog is the user's answer, and
    // asking again at once would override it.
    if (start.outcome == Outcome::refused && !token.empty()) {
        // A choice the desktop no longer restores: dropped, and the desktop asked again.
        if (log_) log_("the desktop did not take the kept screen-cast choice (" + start.reason + "); asking again");
        // Removed before the second try, so a refused token is not offered again even if that try
        // fails.
        if (tokens_) tokens_->store({});
        start = cast_->start({});
    }
    if (start.outcome != Outcome::started) return start.reason;
    // Each token restores once: the one of this start is the next run's.
    if (tokens_ && !start.restoreToken.empty()) tokens_->store(start.restoreToken);
    // Cleared before the watch is installed; the other way round, a Closed signal arriving in
    // between would be wiped out.
    closed_->store(false);
    // The callback holds closed_ and not this, so it does not depend on the capture object still
    // being there.
    sessionClosed_ = cast_->watchClosed(start.session, [closed = closed_] { closed->store(true); });
    session_ = std::move(start);
    return std::nullopt;
}

// Can block for as long as the desktop's dialog is open, with mutex_ held, so a makeStream() on
// another thread waits too.
ScreenCaptureService::Content PortalScreenCapture::fetchContent() {
    std::lock_guard lock(mutex_);
    if (session_ && closed_->load()) {
        // The desktop ended the sharing: its streams are gone, the next fetch asks (or restores) anew.
        if (log_) log_("the desktop ended the screen sharing; starting it again");
        // Node numbers and the PipeWire connection belong to the ended session, so they go
        // together with it. Close is not called, as the desktop has done that already.
        sessionClosed_ = {};
        session_.reset();
        remote_.reset();
        nodes_.clear();
    }
    if (!session_) {
        // session_ stays empty here, so the next fetch tries again.
        if (auto failure = startSession()) return Content{{}, std::move(failure)};
    }
    const auto online = displays_ ? displays_() : std::vector<OnlineDisplay>{};
    std::vector<std::pair<std::uint32_t, DisplayBounds>> places;
    for (const auto& display : online) {
        // A mirroring display is left out: it could otherwise take the stream of the display it
        // mirrors, or make a size ambiguous in the matching.
        if (!display.mirrorOf) places.emplace_back(display.displayId, display.bounds);
    }
    const auto match = matchStreamsToDisplays(session_->streams, places);
    Content content;
    // Rebuilt on each fetch, since displays may have come, gone or moved while the session went
    // on.
    nodes_.clear();
    for (std::size_t d = 0; d < places.size(); ++d) {
        // A display without a stream is left out of the content, and makeStream() will report it
        // as not shared.
        if (!match[d]) continue;
        const auto& stream = session_->streams[*match[d]];
        nodes_[places[d].first] = stream.node;
        content.displays.push_back({places[d].first, std::lround(places[d].second.width),
                                    std::lround(places[d].second.height)});
    }
    // Only the error is set and the session stays open, so a later fetch can match again without
    // asking the user.
    if (content.displays.empty()) {
        content.error = "the desktop shared " + std::to_string(session_->streams.size()) +
                        " screens, none of them at the place of one of our displays";
    }
    return content;
}

// Every failure returns null and, if error is given, a reason. The lookup and the connection
// happen under the lock, the opening of the stream after it.
std::unique_ptr<CaptureStream> PortalScreenCapture::makeStream(const CaptureDisplay& display,
                                                               const CaptureConfiguration& configuration,
                                                               CaptureHandlers handlers, std::string* error) {
    std::uint32_t node = 0;
    std::shared_ptr<PipeWireRemote> remote;
    {
        std::lock_guard lock(mutex_);
        // Holds the result of the last fetchContent(); a display that was not matched then is
        // refused.
        const auto found = nodes_.find(display.displayId);
        if (!session_ || found == nodes_.end()) {
            if (error) *error = "display #" + std::to_string(display.displayId) + " is not shared by the desktop";
            return nullptr;
        }
        node = found->second;
        if (!streams_ || !connections_) {
            if (error) *error = "this build reads no PipeWire streams";
            return nullptr;
        }
        if (!remote_) {
            // The remote is one client of the daemon: one connection over it serves every stream.
            const int copy = ::fcntl(session_->remote.get(), F_DUPFD_CLOEXEC, 3);
            if (copy < 0) {
                if (error) *error = "the desktop's PipeWire remote cannot be shared";
                return nullptr;
            }
            std::string why;
            // On failure remote_ stays null, so the next call tries to connect again.
            remote_ = connections_(copy, &why);
            if (!remote_) {
                if (error) *error = "the desktop's PipeWire remote does not answer: " + why;
                return nullptr;
            }
        }
        // The local copy keeps the connection alive after the lock is released, even if
        // fetchContent() resets remote_ meanwhile.
        remote = remote_;
    }
    return streams_(remote, node, configuration, std::move(handlers), error);
}

}  // namespace lumora::platform
