#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "lumora/platform/i2c_channel.h"

namespace lumora::platform {

// One VCP feature of a simulated monitor.
struct SimulatedVcpValue {
    std::uint16_t current = 0;
    std::uint16_t maximum = 0;
    friend bool operator==(const SimulatedVcpValue&, const SimulatedVcpValue&) = default;
};

// Faults a simulated monitor injects. Counts are used up one transfer or reply at a time.
struct SimulatedMonitorFaults {
    int failNextWrites = 0;     // "failNextWrites": the next N writes are not acknowledged
    int failNextReads = 0;      // "failNextReads": the next N reads are not acknowledged
    int badReplyChecksums = 0;  // "badReplyChecksums": the next N replies carry a wrong checksum
    int wrongCapabilityOffsets =
        0;                // "wrongCapabilityOffsets": the next N capability replies echo a wrong offset
    bool silent = false;  // "silent": nothing is ever acknowledged (a monitor that never answers)
    // "silentCodes": ["72", ...]: VCP get requests of these codes are never answered, the rest of the
    // monitor works (firmware that hangs on one feature)
    std::set<std::uint8_t> silentCodes;
};

// A monitor as its JSON definition file describes it:
//   {
//     "name": "NK27QG",                      shown in logs; required
//     "path": "sim/NK27QG",                  what I2CChannel::path() reports; default "sim/" + name
//     "edid": "00ffffffffffff00...",         hexadecimal, white space allowed, a multiple of 128 bytes
//     "capabilities": "(prot(monitor)...)",  each character U+0000-U+00FF is one byte on the wire
//     "capabilityChunkSize": 32,             text bytes per capabilities reply, 1-32
//     "vcp": { "10": { "current": 50, "maximum": 100 }, ... },   codes in hexadecimal ("10" or "0x10")
//     "faults": { "failNextWrites": 0, ... } optional faults present from the start
//     "velmorPictureModeReadBack": true      firmware rule of the professional line: a picture mode set
//                                            on 0xE3 with sub-mode 0 outside the HDR presets (0x0F,
//                                            0x10, 0x14) reads back with 0xFF in its low byte
//   }
// Keys it does not know are ignored, so other simulations may keep their own data in the same file.
struct SimulatedMonitorDefinition {
    std::string name;
    std::string path;
    std::vector<std::uint8_t> edid;
    std::string capabilities;  // UTF-8, as in the file
    std::size_t capabilityChunkSize = 32;
    std::map<std::uint8_t, SimulatedVcpValue> vcp;
    SimulatedMonitorFaults faults;
    bool velmorPictureModeReadBack = false;

    // Nothing, with the reason in *error, when the text is not a valid definition.
    static std::optional<SimulatedMonitorDefinition> fromJson(const std::string& text,
                                                              std::string* error = nullptr);
    static std::optional<SimulatedMonitorDefinition> fromFile(const std::filesystem::path& file,
                                                              std::string* error = nullptr);
};

// A DDC/CI monitor in memory: the fixture of every monitor test and the monitor of the
// application's simulated mode. It behaves like monitor firmware on the wire:
//  - a write to the DDC/CI chip (0x37) is parsed byte by byte as a request frame
//    (0x51 source, 0x80|length, message, checksum over 0x6E and every byte before it);
//  - a frame with a bad checksum, a wrong length or a foreign source address is dropped with no
//    reply, and so is any reply still waiting; a new request replaces the reply waiting;
//  - VCP get (0x01) and capabilities (0xF3) requests prepare one correct reply frame for the next
//    read; VCP set (0x03) changes the table (clamped to the maximum) and has no reply;
//  - a read of the DDC/CI chip with no reply waiting is not acknowledged;
//  - reads of the EDID chip (0x50) return the EDID from the given offset.
// Integrity: a reply must be read by the thread that sent the request it answers. A read by any
// other thread means two exchanges interleaved on the channel; it is recorded as a violation
// (integrityViolations()), which tests expect to stay empty.
// Thread-safe.
class SimulatedMonitor final : public I2CChannel {
public:
    struct Statistics {
        std::int64_t writes = 0;          // write() calls, acknowledged or not
        std::int64_t reads = 0;           // read() calls, acknowledged or not
        std::int64_t acceptedFrames = 0;  // well-formed request frames
        std::int64_t rejectedFrames = 0;  // frames dropped for their checksum, length or source
        std::int64_t vcpGets = 0;
        std::map<std::uint8_t, std::int64_t> vcpGetsByCode;  // the gets of each VCP code
        std::int64_t vcpSets = 0;
        std::int64_t capabilityRequests = 0;
        std::int64_t repliesRead = 0;  // reply frames handed out by reads of the DDC/CI chip
        std::int64_t edidReads = 0;
    };

    explicit SimulatedMonitor(SimulatedMonitorDefinition definition);

    // The monitor of a definition file; nothing (reason in *error) when the file is not valid.
    static std::shared_ptr<SimulatedMonitor> fromFile(const std::filesystem::path& file,
                                                      std::string* error = nullptr);

    bool write(std::uint8_t chip, std::uint8_t dataAddress, std::span<const std::uint8_t> bytes) override;
    bool read(std::uint8_t chip, std::uint8_t offset, std::span<std::uint8_t> buffer) override;
    std::string path() const override;

    const std::string& name() const { return name_; }

    // The monitor's state, as a person at its on-screen menu would see it.
    std::optional<SimulatedVcpValue> vcp(std::uint8_t code) const;
    void setVcp(std::uint8_t code, SimulatedVcpValue value);
    void removeVcp(std::uint8_t code);
    std::string capabilities() const;  // UTF-8

    // Told of every VCP set request taken from the wire for a code the monitor has, with the value the
    // code holds after it; not of setVcp(). Runs on the writing thread with the monitor locked, so it
    // must not call the monitor.
    using VcpSetObserver = std::function<void(std::uint8_t code, SimulatedVcpValue value)>;
    void setVcpSetObserver(VcpSetObserver observer);
    // DDC/CI exchanges wait until `ready` is: the values the monitor keeps between runs are read and
    // applied (setVcp()) on another thread meanwhile, so the caller's thread goes on and the first
    // answer already holds them. The EDID is read at once.
    void holdExchangesUntil(std::shared_future<void> ready);
    // False (nothing changed) when the text holds a character above U+00FF.
    bool setCapabilities(const std::string& utf8);
    std::vector<std::uint8_t> edid() const;
    void setEdid(std::vector<std::uint8_t> edid);

    // Fault injection; see SimulatedMonitorFaults.
    void failNextWrites(int count);
    void failNextReads(int count);
    void corruptNextReplyChecksums(int count);
    void echoWrongCapabilityOffset(int count);
    void setSilent(bool silent);
    void setSilentCode(std::uint8_t code, bool silent);
    SimulatedMonitorFaults faults() const;

    Statistics statistics() const;
    std::vector<std::string> integrityViolations() const;
    // The last well-formed request frames (at most 64), from the 0x80|length byte to the checksum.
    std::vector<std::vector<std::uint8_t>> recentFrames() const;
    // The VCP set requests taken (the last 4096), in order: the code and the value as sent, before any
    // clamping or firmware rule.
    std::vector<std::pair<std::uint8_t, std::uint16_t>> vcpWrites() const;
    void resetStatistics();

private:
    struct PendingReply {
        std::vector<std::uint8_t> bytes;
        std::thread::id requester;
        std::string request;  // "VCP get 0x10", for violation messages
    };

    void handleFrame(std::span<const std::uint8_t> message);  // the message bytes between length and checksum
    void prepareReply(std::vector<std::uint8_t> reply, std::string request);
    // Waits, outside mutex_, for holdExchangesUntil()'s state before an exchange with `chip`.
    void waitUntilReady(std::uint8_t chip) const;

    mutable std::mutex mutex_;
    const std::string name_;
    const std::string path_;
    const std::size_t capabilityChunkSize_;
    std::vector<std::uint8_t> edid_;
    std::vector<std::uint8_t> capabilities_;  // bytes as on the wire
    std::map<std::uint8_t, SimulatedVcpValue> vcp_;
    SimulatedMonitorFaults faults_;
    std::optional<PendingReply> pending_;
    Statistics statistics_;
    std::vector<std::string> violations_;
    std::vector<std::vector<std::uint8_t>> recentFrames_;
    std::vector<std::pair<std::uint8_t, std::uint16_t>> vcpWrites_;
    const bool velmorPictureModeReadBack_;
    VcpSetObserver vcpSetObserver_;
    std::shared_future<void> ready_;
};

// Every "*.json" definition in the folder, in file-name order. Files that are not valid
// definitions are skipped, each with its reason appended to *errors.
std::vector<std::shared_ptr<SimulatedMonitor>> loadSimulatedMonitors(
    const std::filesystem::path& folder, std::vector<std::string>* errors = nullptr);

}  // namespace lumora::platform
