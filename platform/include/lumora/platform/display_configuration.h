#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace lumora::platform {

// The system's display arrangement as far as mirroring goes. Changes are collected in a begun
// configuration and take effect when it is completed. Thread-safe.
class DisplayConfiguration {
public:
    class Change {
    public:
        // A change that is neither completed nor cancelled is cancelled when released.
        virtual ~Change() = default;
        // Mirror `display` of `source`, or of nothing (its own content) when `source` is empty.
        virtual void setMirror(std::uint32_t display, std::optional<std::uint32_t> source) = 0;
        // Applies the collected changes, for good when `permanent`; false when the system refused.
        virtual bool complete(bool permanent) = 0;
        virtual void cancel() = 0;
    };

    virtual ~DisplayConfiguration() = default;
    // Null when no configuration can be begun now.
    virtual std::unique_ptr<Change> begin() = 0;
    // The active displays, at most `maxCount`; nothing when they cannot be listed.
    virtual std::optional<std::vector<std::uint32_t>> activeDisplays(std::size_t maxCount) const = 0;
};

// Displays with their mirror source, counting begun, completed and cancelled configurations; the
// faults to inject are its flags.
class SimulatedDisplayConfiguration final : public DisplayConfiguration {
public:
    explicit SimulatedDisplayConfiguration(
        std::map<std::uint32_t, std::optional<std::uint32_t>> mirrors = {});

    std::unique_ptr<Change> begin() override;
    std::optional<std::vector<std::uint32_t>> activeDisplays(std::size_t maxCount) const override;

    std::map<std::uint32_t, std::optional<std::uint32_t>> mirrors() const;
    void setFailBegin(bool fail);
    void setFailListing(bool fail);
    struct Counts {
        int begun = 0;
        int completed = 0;
        int cancelled = 0;
    };
    Counts counts() const;

private:
    class SimulatedChange;
    struct State {
        std::mutex mutex;
        std::map<std::uint32_t, std::optional<std::uint32_t>> mirrors;
        bool failBegin = false;
        bool failListing = false;
        Counts counts;
    };
    std::shared_ptr<State> state_;
};

// The process's display configuration: the one the program installed (RandR in an X11 session), else
// a simulation. An installed one stays alive for the rest of the process, since callers keep the
// reference.
DisplayConfiguration& systemDisplayConfiguration();
void setSystemDisplayConfiguration(std::shared_ptr<DisplayConfiguration> configuration);

}  // namespace lumora::platform
