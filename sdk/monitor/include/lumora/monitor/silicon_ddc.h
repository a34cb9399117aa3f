#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "lumora/platform/clock.h"
#include "lumora/platform/i2c_channel.h"

namespace lumora::sdk {

using EDIDBlock = std::array<std::uint8_t, 128>;

// The DDC/CI transport over a display's I2C channel: request frames with their checksums, the VCP
// get and set exchanges with retries, the capability string, the EDID block and the name and serial
// in it. Stateless: every function takes the channel (the "service"; null fails at once) and the
// clock whose sleepFor() makes the protocol's pauses (tests hand in a ManualClock and count them).
// Every function blocks its caller for the whole exchange, waits and retries included, and holds
// the channel's exchange lock meanwhile, so exchanges of several threads never interleave.
// Nothing is logged; the result is the only report.
class SiliconDDC {
public:
    using Channel = platform::I2CChannel;
    using Clock = platform::Clock;

    static constexpr std::uint8_t kChipAddress = platform::kDDCCIChipAddress;  // 0x37
    static constexpr std::uint8_t kRequestDataAddress = 0x51;                  // the host's source address
    static constexpr std::uint8_t kReplyDataAddress = 0x00;
    static constexpr std::uint8_t kEDIDChipAddress = platform::kEDIDChipAddress;  // 0x50
    static constexpr std::uint8_t kRequestSeed = 0x3F;                            // 0x6E XOR 0x51
    static constexpr std::uint8_t kReplySeed = 0x50;
    static constexpr std::chrono::microseconds kTransferWait{50'000};  // after every write and every read
    static constexpr int kCycles = 10;
    static constexpr int kWritesPerCycle = 10;
    static constexpr int kEDIDAttempts = 10;
    static constexpr std::size_t kVCPReplyLength = 11;
    static constexpr std::size_t kCapabilityReplyLength = 38;
    static constexpr std::uint8_t kCapabilityEndMarker = 0x83;  // a reply chunk with no text
    static constexpr int kMaxCapabilityReplies = 128;
    static constexpr int kMaxCapabilityErrors = 10;  // consecutive

    // XOR of seed with bytes[from] ... bytes[through]. Indexes outside the bytes are ignored.
    static std::uint8_t checksum(std::uint8_t seed, std::span<const std::uint8_t> bytes, std::size_t from,
                                 std::size_t through);

    // 0x80|(n+1), n, payload, checksum: the frame of VCP get and set. Empty for more than 254 bytes.
    static std::vector<std::uint8_t> vcpRequestFrame(std::span<const std::uint8_t> payload);
    // 0x80|n, payload, checksum: the frame of the capabilities request. Empty for more than 255 bytes.
    static std::vector<std::uint8_t> capabilityRequestFrame(std::span<const std::uint8_t> payload);

    // One VCP request: up to 10 cycles of up to 10 writes (50 ms after each) and, with a non-empty
    // reply buffer, one read (50 ms after it) whose last byte must be the reply checksum. True when
    // delivered (and a valid reply is in the buffer).
    static bool exchange(Channel* service, std::span<const std::uint8_t> request,
                         std::span<std::uint8_t> reply, Clock& clock = platform::systemClock());
    // What an exchange that failed came to, for the functions that take it: every write of it was
    // refused (no device acknowledged one), so nothing on the bus took the request at all.
    struct Refusal {
        bool everyWrite = false;
    };

    // What a VCP get came to. A monitor answers a code it does not support with result code 0x01
    // (reply byte 3) and values that mean nothing.
    enum class VCPReadResult { Read, NoAnswer, Unsupported };
    static constexpr std::uint8_t kResultUnsupported = 0x01;

    // Current value and maximum of a VCP code; both are written only when read.
    static VCPReadResult readVCPFeature(Channel* service, std::uint8_t code, std::uint16_t& current,
                                        std::uint16_t& maximum, Clock& clock = platform::systemClock(),
                                        Refusal* refusal = nullptr);
    // That get as one request: one write and one read, each with its 50 ms, the fewest the protocol's
    // timing allows; a write no device acknowledges ends it at once, without waits or the read. For
    // telling a monitor that has not answered yet from a silent one in one request instead of the
    // retries' 5.5 s; a monitor that answered once gets the retries.
    static VCPReadResult probeVCPFeature(Channel* service, std::uint8_t code, std::uint16_t& current,
                                         std::uint16_t& maximum, Clock& clock = platform::systemClock());
    // A VCP set as one write with its 50 ms (none when no device acknowledged it): true when the
    // monitor acknowledged it.
    static bool probeWriteVCP(Channel* service, std::uint8_t code, std::uint16_t value,
                              Clock& clock = platform::systemClock());
    // As readVCPFeature(), true only when read.
    static bool readVCP(Channel* service, std::uint8_t code, std::uint16_t& current, std::uint16_t& maximum,
                        Clock& clock = platform::systemClock());
    static bool writeVCP(Channel* service, std::uint8_t code, std::uint16_t value,
                         Clock& clock = platform::systemClock(), Refusal* refusal = nullptr);

    // As exchange(), with the capabilities frame and the 38-byte reply's own check.
    static bool exchangeCapabilityChunk(Channel* service, std::span<const std::uint8_t> request,
                                        std::span<std::uint8_t> reply,
                                        Clock& clock = platform::systemClock());

    // The capability string as UTF-8 (each byte read as the character of that code point), as far as
    // it could be read; empty when nothing could.
    static std::string readCapabilities(Channel* service, Clock& clock = platform::systemClock());
    // As readCapabilities(), saying whether the string came whole: the monitor sent its terminating
    // chunk, where a string cut by a monitor that stopped answering ends without one.
    // A chunk whose exchange had every write refused ends the read there (`refused`): the monitor stopped
    // answering, and each further chunk would cost an exchange's retries. Asked once (`askOnce`, for a
    // monitor known to be silent), each chunk is one request that ends at its first refused write.
    struct CapabilityRead {
        std::string text;
        bool terminated = false;
        bool refused = false;
    };
    static CapabilityRead readCapabilityString(Channel* service, Clock& clock = platform::systemClock(),
                                               bool askOnce = false);

    // Up to 10 reads of the 128-byte EDID block until one passes the header test.
    static bool readEDIDBlock(Channel* service, EDIDBlock& block, Clock& clock = platform::systemClock());
    static std::optional<EDIDBlock> readEDID(Channel* service, Clock& clock = platform::systemClock());
    // (monitor name, serial number) from the EDID's descriptors; two empty texts without an EDID.
    static std::pair<std::string, std::string> edidDisplayName(Channel* service,
                                                               Clock& clock = platform::systemClock());

    // Bytes 1-6 are 0xFF and byte 0 or byte 7 is 0x00.
    static bool passesHeaderTest(const EDIDBlock& block);
    // (name, serial) of the 0xFC and 0xFF descriptors of a block.
    static std::pair<std::string, std::string> nameAndSerial(const EDIDBlock& block);
};

}  // namespace lumora::sdk
