#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "lumora/platform/screen_capture.h"
#include "lumora/platform/virtual_displays.h"

namespace lumora::platform {

class KdeOutputDevices;

// Our helper that KWin lets move the pointer and cast the screen (its desktop entry names it, and the
// package installs the entry): Contents/Resources/KWin/lumora-kwin-helper beside our KWin script.
std::filesystem::path installedKWinHelper();

// Moves KWin's pointer to (x, y) in KWin's coordinates through `helper`; the empty text when KWin took
// it, else why not, in words (KWin does not offer fake input to the helper, the helper is missing).
std::string moveKWinPointer(const std::filesystem::path& helper, double x, double y);

// One screen cast of KWin's, held by a run of `helper` for as long as this object lives: its PipeWire
// node, the cast closed (and a virtual output taken away) when it goes.
class KWinCast {
public:
    // Starts `helper` with `arguments` and waits at most `timeout` for the node; null, with `why`.
    static std::unique_ptr<KWinCast> start(const std::filesystem::path& helper,
                                           const std::vector<std::string>& arguments,
                                           std::chrono::milliseconds timeout, std::string* why);
    ~KWinCast();
    KWinCast(const KWinCast&) = delete;
    KWinCast& operator=(const KWinCast&) = delete;
    std::uint32_t node() const { return node_; }
    // Closes the cast now (a capture that still reads it sees its stream end); the destructor does it
    // where nothing did.
    void end();

private:
    KWinCast(pid_t pid, int input, std::uint32_t node) : pid_(pid), input_(input), node_(node) {}
    std::mutex mutex_;
    pid_t pid_;
    int input_;  // the helper's standard input: closing it ends the cast; -1 once ended
    std::uint32_t node_;
};

// Virtual displays on KDE Plasma: each one a virtual output of KWin's (its screen cast's
// stream_virtual_output, through our helper), which lives as long as its cast; it is numbered as
// displayplacer numbers KWin's outputs, and captured from that same cast (virtualOutputs()).
// Thread-safe.
class KWinVirtualOutputs final : public VirtualDisplayService,
                                 public std::enable_shared_from_this<KWinVirtualOutputs> {
public:
    // How long KWin may take to make the output and hand out its node.
    static constexpr std::chrono::seconds kAnswerTimeout{5};

    using Log = std::function<void(const std::string&)>;
    // Null, with `why`, where KWin's outputs cannot be read (no KWin on the Wayland socket). `log` hears
    // why KWin made no output for a display asked for.
    static std::shared_ptr<KWinVirtualOutputs> open(std::filesystem::path helper, std::string* why,
                                                    Log log = {});
    ~KWinVirtualOutputs() override;

    // An output of the first mode's size; nothing when KWin refuses (the reason in the log line the
    // helper writes) or the output does not show within kAnswerTimeout.
    std::unique_ptr<VirtualDisplay> create(const VirtualDisplayDescriptor& descriptor, bool hiDPI,
                                           const std::vector<VirtualDisplayMode>& modes) override;

    // The live virtual outputs made here, captured from the cast that keeps each: the displays of ours
    // that capture lists beside the desktop's monitors (withOwnDisplays).
    std::shared_ptr<ScreenCaptureService> virtualOutputs();

    // Why the last create failed.
    std::string lastFailure() const;

private:
    KWinVirtualOutputs(std::filesystem::path helper, std::unique_ptr<KdeOutputDevices> outputs, Log log);
    class Output;
    class Outputs;
    struct Made {
        std::shared_ptr<KWinCast> cast;
        std::int64_t width = 0;
        std::int64_t height = 0;
    };

    std::filesystem::path helper_;
    std::unique_ptr<KdeOutputDevices> outputs_;
    Log log_;
    mutable std::mutex mutex_;
    std::map<std::uint32_t, Made> made_;
    std::string lastFailure_;
};

}  // namespace lumora::platform
