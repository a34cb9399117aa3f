/*
 * Runs a helper program for what is asked of KWin: single pointer moves, and casts that last until
 * the helper's standard input is closed. KWinCast::start spawns the helper and reads the PipeWire
 * node from its output; end closes the input and reaps the process. KWinVirtualOutputs::create
 * starts such a cast, finds the new screen by comparing KWin's screen lists, and records both in
 * made_ under mutex_. Destroying the returned display removes the record and ends the cast, while
 * the capture service reads made_ to list displays and open streams.
 */
#include "lumora/platform/kde/kwin_casts.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <thread>
#include <utility>

#include "lumora/platform/kde/kde_output_devices.h"
#include "lumora/platform/pipewire/pipewire_stream.h"

// POSIX leaves it to the program to declare this; the helper inherits our environment through it.
extern char** environ;

namespace lumora::platform {
namespace {

constexpr const char* kHelperFile = "lumora-kwin-helper";

// A started helper with its standard input and output on pipes of ours, its standard error on a
// third; -1 pid when it could not start.
struct Started {
    pid_t pid = -1;
    // Nothing closes these three ends automatically: whoever receives a started helper must close
    // them and reap the pid.
    int input = -1;
    int output = -1;
    int errors = -1;
};

// All pipe ends are close-on-exec, and only the dup2 copies at 0 to 2 survive in the child.
// Otherwise a helper started later would inherit this one's input end, and closing ours would no
// longer signal the end. `why` is filled only when the spawn fails, not when a pipe does.
Started startHelper(const std::filesystem::path& helper, const std::vector<std::string>& arguments,
                    std::string* why) {
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return {};
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]), ::close(in[1]);
        return {};
    }
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(in[0]), ::close(in[1]), ::close(out[0]), ::close(out[1]);
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    std::vector<std::string> argv{helper.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    // These point into the strings of argv, which must not change until the spawn is done.
    for (auto& argument : argv) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, helper.c_str(), &actions, nullptr, pointers.data(), environ);
    // The child has its own copies by now, so ours of its ends are closed next. Left open, they
    // would keep reads of its output and errors from ever reaching the end.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]), ::close(out[1]), ::close(err[1]);
    if (failed != 0) {
        ::close(in[1]), ::close(out[0]), ::close(err[0]);
        if (why) *why = "our KWin helper " + helper.string() + " does not start";
        return {};
    }
    return {pid, in[1], out[0], err[0]};
}

// What is left in `fd` (the helper's standard error after it ended), its last line only.
std::string lastLine(int fd) {
    // Reads to the end of the pipe, which comes only when the writing side is closed, so callers
    // reap the helper first.
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(n));
    while (!text.empty() && text.back() == '\n') text.pop_back();
    // "first\nlumora-kwin-helper: no output\n" loses its last newline, then everything up to the
    // remaining one, then the prefix, which leaves "no output".
    if (const auto at = text.rfind('\n'); at != std::string::npos) text.erase(0, at + 1);
    constexpr std::string_view prefix = "lumora-kwin-helper: ";
    if (text.rfind(prefix, 0) == 0) text.erase(0, prefix.size());
    return text;
}

// Waits for the helper's end for at most `limit`, then ends it; reaped either way.
void reap(pid_t pid, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        // WNOHANG makes waitpid return 0 while the helper still runs, so the loop looks again
        // every 10 ms.
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// Reads one line from `fd` within `timeout`; nothing at its end or when the time ran out.
std::optional<std::string> readLine(int fd, std::chrono::milliseconds timeout) {
    std::string line;
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Worked out anew for each byte, so `timeout` bounds the whole line and not each wait.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd ready{fd, POLLIN, 0};
        // A timeout or an interrupting signal goes back to the check of the time left.
        if (::poll(&ready, 1, int(left.count())) <= 0) continue;
        char c = 0;
        // At the end of the pipe a line without its newline is dropped, not returned in part.
        if (::read(fd, &c, 1) != 1) return std::nullopt;
        if (c == '\n') return line;
        line += c;
    }
}

}  // namespace

// Asks the dynamic linker which file holds this very function, so the path follows the library
// wherever it is installed. Empty when that fails.
std::filesystem::path installedKWinHelper() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&installedKWinHelper), &info) == 0 || !info.dli_fname) return {};
    // Contents/Frameworks/LumoraPlatform.framework/libLumoraPlatform.so -> Contents/Resources/KWin/
    const std::filesystem::path library = std::filesystem::absolute(info.dli_fname);
    // The three steps up lead to the framework's folder, to Frameworks and to Contents. Whether
    // the helper exists is not checked here; startHelper reports it.
    return library.parent_path().parent_path().parent_path() / "Resources" / "KWin" / kHelperFile;
}

// Returns an empty string on success, otherwise the reason. It blocks until the helper has ended.
std::string moveKWinPointer(const std::filesystem::path& helper, double x, double y) {
    // lround has no meaningful result for NaN or infinity.
    if (!std::isfinite(x) || !std::isfinite(y)) return "no place to move the pointer to";
    std::string why;
    // Coordinates are rounded to whole numbers: 10.6 and -3.2 are passed as "11" and "-3".
    const auto started = startHelper(
        helper, {"pointer", std::to_string(std::lround(x)), std::to_string(std::lround(y))}, &why);
    if (started.pid < 0) return why.empty() ? "our KWin helper does not start" : why;
    ::close(started.input);
    ::close(started.output);
    int status = 0;
    ::waitpid(started.pid, &status, 0);
    const std::string line = lastLine(started.errors);
    ::close(started.errors);
    // A helper ended by a signal counts as failed too, even with nothing on its standard error.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
    return line.empty() ? "our KWin helper failed" : line;
}

// Waits up to `timeout` for the helper's first line, which must be "node" and a number. On success
// the cast takes over the pid and the input end; on failure the helper is ended and reaped before
// null is returned.
std::unique_ptr<KWinCast> KWinCast::start(const std::filesystem::path& helper,
                                          const std::vector<std::string>& arguments,
                                          std::chrono::milliseconds timeout, std::string* why) {
    const auto started = startHelper(helper, arguments, why);
    if (started.pid < 0) return nullptr;
    const auto line = readLine(started.output, timeout);
    ::close(started.output);
    unsigned node = 0;
    char tail = 0;
    // The %c must find nothing: "node 57" converts one value and is accepted, "node 57x" converts
    // two and is refused.
    if (line && std::sscanf(line->c_str(), "node %u%c", &node, &tail) == 1) {
        ::close(started.errors);
        return std::unique_ptr<KWinCast>(new KWinCast(started.pid, started.input, node));
    }
    ::close(started.input);
    // The input was closed first, so the helper can end by itself within the two seconds. Reaping
    // has to precede lastLine, which reads until the pipe's end.
    reap(started.pid, std::chrono::seconds(2));
    const std::string reason = lastLine(started.errors);
    ::close(started.errors);
    // The helper's own message wins; without one, the text tells a malformed line from no line at
    // all.
    if (why)
        *why = !reason.empty() ? reason
               : line          ? "KWin's cast gave no PipeWire node"
                               : "KWin's cast did not answer in time";
    return nullptr;
}

KWinCast::~KWinCast() { end(); }

// An input_ of -1 marks a cast already ended, so repeated calls do nothing. The lock is held
// through the reaping, so a second caller returns only once the helper is gone.
void KWinCast::end() {
    std::lock_guard lock(mutex_);
    if (input_ < 0) return;
    ::close(std::exchange(input_, -1));
    reap(pid_, std::chrono::seconds(2));
}

// A virtual output of ours: the cast keeps it.
class KWinVirtualOutputs::Output final : public VirtualDisplay {
public:
    Output(std::weak_ptr<KWinVirtualOutputs> owner, std::uint32_t displayId)
        : owner_(std::move(owner)), displayId_(displayId) {}
    ~Output() override {
        std::shared_ptr<KWinCast> cast;
        // The display may outlive its owner; made_ and its references to casts are gone then.
        if (const auto owner = owner_.lock()) {
            std::lock_guard lock(owner->mutex_);
            const auto found = owner->made_.find(displayId_);
            if (found != owner->made_.end()) {
                // Taken out under the lock but ended after it, as end can wait two seconds while
                // others need the mutex.
                cast = std::move(found->second.cast);
                owner->made_.erase(found);
            }
        }
        // The output goes now, also under a capture that still reads it.
        if (cast) cast->end();
    }
    std::uint32_t displayId() const override { return displayId_; }

private:
    std::weak_ptr<KWinVirtualOutputs> owner_;
    std::uint32_t displayId_;
};

// Capture of the virtual outputs: a PipeWire stream of each one's cast, which it holds while it reads.
class KWinVirtualOutputs::Outputs final : public ScreenCaptureService {
public:
    explicit Outputs(std::weak_ptr<KWinVirtualOutputs> owner) : owner_(std::move(owner)) {}

    Content fetchContent() override {
        Content content;
        const auto owner = owner_.lock();
        if (!owner) return content;
        std::lock_guard lock(owner->mutex_);
        // Only displays made by create are listed, not the user's real screens.
        for (const auto& [id, made] : owner->made_) content.displays.push_back({id, made.width, made.height});
        return content;
    }
    std::unique_ptr<CaptureStream> makeStream(const CaptureDisplay& display, const CaptureConfiguration&,
                                              CaptureHandlers handlers, std::string* error) override {
        const auto owner = owner_.lock();
        Made made;
        if (owner) {
            std::lock_guard lock(owner->mutex_);
            const auto found = owner->made_.find(display.displayId);
            // Copying the entry shares the cast, so the object outlives a display destroyed
            // meanwhile, though its helper is ended all the same.
            if (found != owner->made_.end()) made = found->second;
        }
        // Empty both when the owner is gone and when the id is unknown.
        if (!made.cast) {
            if (error)
                *error = "display " + std::to_string(display.displayId) + " is no virtual display of ours";
            return nullptr;
        }
        PipeWireSource source;
        source.nodeId = made.cast->node();
        source.width = made.width;
        source.height = made.height;
        source.name = "Lumora virtual display";
        // The stream keeps the cast it reads.
        auto stream = makePipeWireStream(std::move(source), std::move(handlers), error);
        if (!stream) return nullptr;
        return std::make_unique<Holding>(std::move(stream), std::move(made.cast));
    }

private:
    class Holding final : public CaptureStream {
    public:
        Holding(std::unique_ptr<CaptureStream> stream, std::shared_ptr<KWinCast> cast)
            : stream_(std::move(stream)), cast_(std::move(cast)) {}
        // Members are destroyed in reverse order, which would drop the cast first; the explicit
        // reset makes the stream go before it.
        ~Holding() override { stream_.reset(); }
        std::optional<std::string> start() override { return stream_->start(); }
        void stop() override { stream_->stop(); }

    private:
        std::unique_ptr<CaptureStream> stream_;
        std::shared_ptr<KWinCast> cast_;
    };
    std::weak_ptr<KWinVirtualOutputs> owner_;
};

std::shared_ptr<KWinVirtualOutputs> KWinVirtualOutputs::open(std::filesystem::path helper, std::string* why,
                                                             Log log) {
    auto outputs = KdeOutputDevices::connect({}, why);
    if (!outputs) return nullptr;
    return std::shared_ptr<KWinVirtualOutputs>(
        new KWinVirtualOutputs(std::move(helper), std::move(outputs), std::move(log)));
}

KWinVirtualOutputs::KWinVirtualOutputs(std::filesystem::path helper,
                                       std::unique_ptr<KdeOutputDevices> outputs, Log log)
    : helper_(std::move(helper)), outputs_(std::move(outputs)), log_(std::move(log)) {}

KWinVirtualOutputs::~KWinVirtualOutputs() = default;

// The text of the last failed create; a later success does not clear it.
std::string KWinVirtualOutputs::lastFailure() const {
    std::lock_guard lock(mutex_);
    return lastFailure_;
}

// Only the first mode is used, and the unnamed flag is ignored. The width and height must be above
// zero.
std::unique_ptr<VirtualDisplay> KWinVirtualOutputs::create(const VirtualDisplayDescriptor& descriptor, bool,
                                                           const std::vector<VirtualDisplayMode>& modes) {
    const auto failed = [this](std::string why) -> std::unique_ptr<VirtualDisplay> {
        // Logged before the lock is taken, so the log callback never runs under mutex_.
        if (log_) log_("no virtual display was made: " + why);
        std::lock_guard lock(mutex_);
        lastFailure_ = std::move(why);
        return nullptr;
    };
    if (modes.empty() || modes.front().width <= 0 || modes.front().height <= 0)
        return failed("no mode to make");
    // Must be read before the cast starts, or the new screen would already count as known.
    const auto before = outputs_->screens();
    if (!before) return failed("KWin does not answer");
    std::set<std::string> known;
    for (const auto& screen : *before) known.insert(screen.name);
    std::string why;
    std::shared_ptr<KWinCast> cast =
        KWinCast::start(helper_,
                        {"stream-virtual", descriptor.name, std::to_string(modes.front().width),
                         std::to_string(modes.front().height)},
                        kAnswerTimeout, &why);
    if (!cast) return failed(why);
    // The output KWin made is the one that was not there before.
    const auto until = std::chrono::steady_clock::now() + kAnswerTimeout;
    while (std::chrono::steady_clock::now() < until) {
        const auto screens = outputs_->screens();
        if (!screens) break;
        for (const auto& screen : *screens) {
            if (known.count(screen.name)) continue;
            const std::uint32_t id = kdeOutputNumbers(*screens).at(screen.name);
            std::lock_guard lock(mutex_);
            // The size is the one KWin reports for the screen, which need not equal the mode asked
            // for.
            made_[id] = {std::move(cast), std::int64_t(screen.bounds.width),
                         std::int64_t(screen.bounds.height)};
            return std::make_unique<Output>(weak_from_this(), id);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // `cast` goes out of scope on return, and its destructor ends the helper.
    return failed("KWin made no output for the cast");
}

// Every service made here reads the same made_, so displays created later show up in its next
// fetchContent.
std::shared_ptr<ScreenCaptureService> KWinVirtualOutputs::virtualOutputs() {
    return std::make_shared<Outputs>(weak_from_this());
}

}  // namespace lumora::platform
