#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "lumora/platform/i2c_channel.h"

namespace lumora::sdk::testing {

// An I2C channel that records every transfer and answers from a script, for the transport's
// retry paths that a well-behaved monitor never takes. Unscripted writes succeed; unscripted reads
// fail. Single-threaded.
class ScriptedChannel final : public platform::I2CChannel {
public:
    struct Transfer {
        bool isWrite;
        std::uint8_t chip;
        std::uint8_t address;  // data address of a write, offset of a read
        std::vector<std::uint8_t> bytes;
    };

    std::deque<bool> writeResults;
    // A read answers with the next reply; an empty reply is a read that fails.
    std::deque<std::vector<std::uint8_t>> replies;
    std::vector<Transfer> transfers;
    std::string channelPath = "scripted";

    bool write(std::uint8_t chip, std::uint8_t dataAddress, std::span<const std::uint8_t> bytes) override {
        transfers.push_back({true, chip, dataAddress, {bytes.begin(), bytes.end()}});
        if (writeResults.empty()) return true;
        const bool result = writeResults.front();
        writeResults.pop_front();
        return result;
    }

    bool read(std::uint8_t chip, std::uint8_t offset, std::span<std::uint8_t> buffer) override {
        transfers.push_back({false, chip, offset, {}});
        if (replies.empty()) return false;
        auto reply = std::move(replies.front());
        replies.pop_front();
        if (reply.empty()) return false;
        for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = i < reply.size() ? reply[i] : 0;
        transfers.back().bytes = std::move(reply);
        return true;
    }

    std::string path() const override { return channelPath; }

    int writes() const { return count(true); }
    int reads() const { return count(false); }

private:
    int count(bool isWrite) const {
        int n = 0;
        for (const auto& t : transfers) n += t.isWrite == isWrite;
        return n;
    }
};

// A reply frame as a monitor sends it: 0x6E, 0x80|length, message, checksum seeded with 0x50.
inline std::vector<std::uint8_t> monitorReply(std::vector<std::uint8_t> message) {
    std::vector<std::uint8_t> frame;
    frame.reserve(message.size() + 3);
    frame.push_back(0x6E);
    frame.push_back(static_cast<std::uint8_t>(0x80 | message.size()));
    for (auto b : message) frame.push_back(b);
    std::uint8_t sum = 0x50;
    for (auto b : frame) sum ^= b;
    frame.push_back(sum);
    return frame;
}

inline std::vector<std::uint8_t> vcpReply(std::uint8_t code, std::uint16_t current, std::uint16_t maximum,
                                          std::uint8_t result = 0x00) {
    return monitorReply({0x02, result, code, 0x00, static_cast<std::uint8_t>(maximum >> 8),
                         static_cast<std::uint8_t>(maximum & 0xFF), static_cast<std::uint8_t>(current >> 8),
                         static_cast<std::uint8_t>(current & 0xFF)});
}

inline std::vector<std::uint8_t> capabilityReply(std::uint16_t offset, const std::string& text) {
    std::vector<std::uint8_t> message{0xE3, static_cast<std::uint8_t>(offset >> 8),
                                      static_cast<std::uint8_t>(offset & 0xFF)};
    message.insert(message.end(), text.begin(), text.end());
    return monitorReply(std::move(message));
}

}  // namespace lumora::sdk::testing
