#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lumora/platform/desktop_layout.h"
#include "lumora/platform/display_configuration.h"
#include "lumora/platform/host_desktop.h"

namespace lumora::platform {

// KWin's outputs as KDE's own display settings see them: KWin's output-device protocol
// (kde_output_device_v2) lists each output with its place, mode, scale and EDID, and its
// output-management protocol (kde_output_management_v2) places them. KWin offers both to every client
// of its Wayland socket. One connection of its own; thread-safe (one request at a time).
class KdeOutputDevices {
public:
    // Connects to the compositor's socket `socket` (a name in XDG_RUNTIME_DIR, or a path; empty:
    // WAYLAND_DISPLAY). Null, with `why`, where no compositor answers or it offers neither protocol.
    static std::unique_ptr<KdeOutputDevices> connect(const std::string& socket, std::string* why);
    ~KdeOutputDevices();
    KdeOutputDevices(const KdeOutputDevices&) = delete;
    KdeOutputDevices& operator=(const KdeOutputDevices&) = delete;

    // The enabled outputs in KWin's order, each at its place in KWin's coordinates with its logical
    // size (the current mode turned by its rotation and divided by its scale); nothing when KWin no
    // longer answers.
    std::optional<std::vector<ArrangedScreen>> screens();

    // The name of KWin's primary output (the first of its output order); nothing where KWin names none
    // or no longer answers.
    std::optional<std::string> primary();

    // Moves each named output's top-left corner to its place; the empty text when KWin applied it, else
    // why not (an output it does not have, KWin refused the configuration, the connection broke).
    std::string place(const std::map<std::string, std::pair<int, int>>& origins);

    struct State;

private:
    explicit KdeOutputDevices(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// The display arrangement under KWin: its outputs listed and placed (outputs()), numbered by
// kdeOutputNumbers. KWin 5.27's output management mirrors no output, so a configuration that asks for a
// mirror is refused; one that asks nothing completes.
class KdeDisplayConfiguration final : public DisplayConfiguration {
public:
    explicit KdeDisplayConfiguration(std::unique_ptr<KdeOutputDevices> outputs);
    ~KdeDisplayConfiguration() override;
    std::unique_ptr<Change> begin() override;
    std::optional<std::vector<std::uint32_t>> activeDisplays(std::size_t maxCount) const override;
    KdeOutputDevices& outputs() const { return *outputs_; }

private:
    class KdeChange;
    std::unique_ptr<KdeOutputDevices> outputs_;
};

// The display number of each of KDE's outputs by its name: the registry's connector that shows it
// (matched by EDID, else by name) where one does, else the number derived from the output's name.
std::map<std::string, std::uint32_t> kdeOutputNumbers(
    const std::vector<ArrangedScreen>& screens,
    const std::vector<std::pair<ConnectorIdentity, std::uint32_t>>& connectors);
// The same with the connectors of the process's display registry (none where it is not DRM's).
std::map<std::string, std::uint32_t> kdeOutputNumbers(const std::vector<ArrangedScreen>& screens);

// KWin's outputs as the host places them (hostLayoutOf): the main display is KWin's primary output
// (`primary`), else the output at KWin's (0,0), else the first; each numbered by kdeOutputNumbers and
// named by its output's name.
HostLayout kdeHostLayout(const std::vector<ArrangedScreen>& screens,
                         const std::optional<std::string>& primary);

}  // namespace lumora::platform
