/*
 * Speaks DDC/CI to a monitor over a channel: it frames requests, retries them, checks the replies
 * and extracts VCP values, the capability string and the EDID's name and serial number. VCP and
 * capability calls build a frame and pass it to lockedExchange, which takes the channel's lock and
 * leaves the writes, pauses and reads to runCycles. EDID reads send no request frame and run their
 * own loop under the same lock. Nothing is kept between calls; the channel and the clock come from
 * the caller.
 */
#include "lumora/monitor/silicon_ddc.h"

#include <algorithm>

#include "lumora/platform/clock.h"
#include "lumora/platform/edid_facts.h"
#include "lumora/platform/latin1.h"

namespace lumora::sdk {

namespace {

constexpr std::size_t kMaxVCPPayload = 254;
constexpr std::size_t kMaxCapabilityPayload = 255;
constexpr std::uint8_t kCapabilityRequestOpcode = 0xF3;
constexpr std::uint8_t kCapabilityReplyOpcode = 0xE3;
constexpr std::uint8_t kMonitorSourceAddress = 0x6E;

// The VCP reply's last byte is the checksum of every byte before it.
bool vcpReplyValid(std::span<const std::uint8_t> reply) {
    const auto last = reply.size() - 1;
    // For a one-byte reply, last - 1 would wrap to a huge index and the checksum byte itself would
    // be summed in, so the expected value is then the bare seed.
    const auto expected =
        last == 0 ? SiliconDDC::kReplySeed : SiliconDDC::checksum(SiliconDDC::kReplySeed, reply, 0, last - 1);
    return reply[last] == expected;
}

// A capabilities reply carries its length in byte 1; it must fit the 38-byte buffer with its checksum.
bool capabilityReplyValid(std::span<const std::uint8_t> reply) {
    if (reply.size() < 2) return false;
    const std::size_t length = reply[1] & 0x7F;
    // Length 35 is the largest accepted: its checksum sits at index 37, the last byte of a 38-byte
    // buffer. The second test keeps that index inside a shorter reply.
    if (length >= 36 || length + 2 >= reply.size()) return false;
    return reply[length + 2] == SiliconDDC::checksum(SiliconDDC::kReplySeed, reply, 0, length + 1);
}

// The cycles shared by the VCP and the capability exchanges; the caller holds the exchange lock.
// How many cycles of how many writes an exchange may make: the protocol's retries, or the one request
// of a probe.
// A probe ends at a write no device acknowledged: nothing took the request, so there is nothing to
// wait for, and the read after it could only go unacknowledged as well. The retries read even then.
struct Attempts {
    int cycles = SiliconDDC::kCycles;
    int writesPerCycle = SiliconDDC::kWritesPerCycle;
    bool endAtRefusedWrite = false;
};
constexpr Attempts kOneRequest{1, 1, true};

// Each cycle repeats the write until one is acknowledged or writesPerCycle is used up, then reads
// once and validates. The first valid reply ends the exchange with true; a missing or invalid one
// costs a whole cycle, request included.
template <typename Validator>
bool runCycles(SiliconDDC::Channel& service, std::span<const std::uint8_t> frame,
               std::span<std::uint8_t> reply, SiliconDDC::Clock& clock, Validator valid, Attempts attempts,
               SiliconDDC::Refusal* refusal) {
    // Spans all cycles: one acknowledged write anywhere keeps everyWrite false, which tells a
    // monitor that takes requests but answers badly from one that takes none.
    bool anyWritten = false;
    const auto failed = [&] {
        if (refusal) refusal->everyWrite = !anyWritten;
        return false;
    };
    for (int cycle = 0; cycle < attempts.cycles; ++cycle) {
        bool written = false;
        for (int attempt = 0; attempt < attempts.writesPerCycle && !written; ++attempt) {
            written = service.write(SiliconDDC::kChipAddress, SiliconDDC::kRequestDataAddress, frame);
            if (!written && attempts.endAtRefusedWrite) return failed();
            // The program's quit abandons the exchange at its next pause.
            if (!platform::exchangePause(clock, SiliconDDC::kTransferWait)) return false;
        }
        anyWritten = anyWritten || written;
        // An empty reply marks a write-only request: the acknowledgement is the whole success, and
        // valid is not called.
        if (reply.empty()) {
            if (written) return true;
            continue;
        }
        // The reply is read even after ten failed writes: a write may have arrived unacknowledged.
        const bool read = service.read(SiliconDDC::kChipAddress, SiliconDDC::kReplyDataAddress, reply);
        // Quitting returns a plain false instead of failed(), here and after a write, so
        // everyWrite keeps the false set by lockedExchange and an abandoned exchange is not taken
        // for a refused one.
        if (!platform::exchangePause(clock, SiliconDDC::kTransferWait)) return false;
        if (read && valid(std::span<const std::uint8_t>(reply))) return true;
    }
    return failed();
}

// One whole exchange under the channel's lock; an empty frame is a request too long to frame.
template <typename Validator>
bool lockedExchange(SiliconDDC::Channel* service, const std::vector<std::uint8_t>& frame,
                    std::span<std::uint8_t> reply, SiliconDDC::Clock& clock, Validator valid,
                    Attempts attempts = {}, SiliconDDC::Refusal* refusal = nullptr) {
    // Cleared before the early returns, so a null channel or an overlong request is not reported
    // as a refusal and no value from an earlier call survives.
    if (refusal) refusal->everyWrite = false;
    if (!service || frame.empty()) return false;
    auto lock = service->lockExchange();
    return runCycles(*service, frame, reply, clock, valid, attempts, refusal);
}

// The values of a VCP get reply that passed its checksum.
SiliconDDC::VCPReadResult takeVCPReply(const std::array<std::uint8_t, SiliconDDC::kVCPReplyLength>& reply,
                                       std::uint16_t& current, std::uint16_t& maximum) {
    // Returns before the outputs are touched, so on Unsupported the caller's current and maximum
    // keep their old values.
    if (reply[3] == SiliconDDC::kResultUnsupported) return SiliconDDC::VCPReadResult::Unsupported;
    maximum = static_cast<std::uint16_t>(reply[6] << 8 | reply[7]);
    // Both values arrive high byte first: 0x01, 0x2C gives 1 * 256 + 44 = 300.
    current = static_cast<std::uint16_t>(reply[8] << 8 | reply[9]);
    return SiliconDDC::VCPReadResult::Read;
}

// Unicode letters and numbers among U+0000-U+00FF, the characters an EDID byte can stand for.
bool isLetter(std::uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == 0xAA || c == 0xB5 || c == 0xBA ||
           (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}

bool isNumber(std::uint8_t c) {
    return (c >= '0' && c <= '9') || c == 0xB2 || c == 0xB3 || c == 0xB9 || (c >= 0xBC && c <= 0xBE);
}

// The descriptor's letters and numbers (and spaces, where allowed) up to the first other byte.
void appendDescriptorText(std::string& text, std::span<const std::uint8_t> bytes, bool spaceAllowed) {
    for (const auto c : bytes) {
        // Stops rather than skips, so "AB-12" yields "AB", and the line feed that ends a short
        // descriptor text cuts off the padding after it.
        if (!isLetter(c) && !isNumber(c) && !(spaceAllowed && c == ' ')) return;
        platform::appendLatin1AsUtf8(text, c);
    }
}

}  // namespace

std::uint8_t SiliconDDC::checksum(std::uint8_t seed, std::span<const std::uint8_t> bytes, std::size_t from,
                                  std::size_t through) {
    for (std::size_t i = from; i <= through && i < bytes.size(); ++i) seed ^= bytes[i];
    return seed;
}

std::vector<std::uint8_t> SiliconDDC::vcpRequestFrame(std::span<const std::uint8_t> payload) {
    if (payload.size() > kMaxVCPPayload) return {};
    std::vector<std::uint8_t> frame;
    frame.reserve(payload.size() + 3);
    // The one-byte request {0x10} becomes 0x82, 0x01, 0x10 and the checksum kRequestSeed ^ 0x93; a
    // three-byte set request starts with 0x84, 0x03.
    frame.push_back(static_cast<std::uint8_t>(0x80 | (payload.size() + 1)));
    frame.push_back(static_cast<std::uint8_t>(payload.size()));
    frame.insert(frame.end(), payload.begin(), payload.end());
    frame.push_back(checksum(kRequestSeed, frame, 0, frame.size() - 1));
    return frame;
}

std::vector<std::uint8_t> SiliconDDC::capabilityRequestFrame(std::span<const std::uint8_t> payload) {
    if (payload.size() > kMaxCapabilityPayload) return {};
    std::vector<std::uint8_t> frame;
    frame.reserve(payload.size() + 2);
    // There is no second size byte as in a VCP frame: a three-byte request starts with 0x83,
    // followed directly by its opcode.
    frame.push_back(static_cast<std::uint8_t>(0x80 | payload.size()));
    frame.insert(frame.end(), payload.begin(), payload.end());
    frame.push_back(checksum(kRequestSeed, frame, 0, frame.size() - 1));
    return frame;
}

bool SiliconDDC::exchange(Channel* service, std::span<const std::uint8_t> request,
                          std::span<std::uint8_t> reply, Clock& clock) {
    return lockedExchange(service, vcpRequestFrame(request), reply, clock, vcpReplyValid);
}

SiliconDDC::VCPReadResult SiliconDDC::readVCPFeature(Channel* service, std::uint8_t code,
                                                     std::uint16_t& current, std::uint16_t& maximum,
                                                     Clock& clock, Refusal* refusal) {
    const std::uint8_t request[] = {code};
    std::array<std::uint8_t, kVCPReplyLength> reply{};
    if (!lockedExchange(service, vcpRequestFrame(request), reply, clock, vcpReplyValid, {}, refusal)) {
        return VCPReadResult::NoAnswer;
    }
    return takeVCPReply(reply, current, maximum);
}

SiliconDDC::VCPReadResult SiliconDDC::probeVCPFeature(Channel* service, std::uint8_t code,
                                                      std::uint16_t& current, std::uint16_t& maximum,
                                                      Clock& clock) {
    const std::uint8_t request[] = {code};
    std::array<std::uint8_t, kVCPReplyLength> reply{};
    if (!lockedExchange(service, vcpRequestFrame(request), reply, clock, vcpReplyValid, kOneRequest)) {
        return VCPReadResult::NoAnswer;
    }
    return takeVCPReply(reply, current, maximum);
}

bool SiliconDDC::probeWriteVCP(Channel* service, std::uint8_t code, std::uint16_t value, Clock& clock) {
    const std::uint8_t request[] = {code, static_cast<std::uint8_t>(value >> 8),
                                    static_cast<std::uint8_t>(value & 0xFF)};
    // True means that the one write was acknowledged; no reply is read, so nothing confirms that
    // the monitor applied the value.
    return lockedExchange(service, vcpRequestFrame(request), {}, clock, vcpReplyValid, kOneRequest);
}

bool SiliconDDC::readVCP(Channel* service, std::uint8_t code, std::uint16_t& current, std::uint16_t& maximum,
                         Clock& clock) {
    return readVCPFeature(service, code, current, maximum, clock) == VCPReadResult::Read;
}

bool SiliconDDC::writeVCP(Channel* service, std::uint8_t code, std::uint16_t value, Clock& clock,
                          Refusal* refusal) {
    const std::uint8_t request[] = {code, static_cast<std::uint8_t>(value >> 8),
                                    static_cast<std::uint8_t>(value & 0xFF)};
    return lockedExchange(service, vcpRequestFrame(request), {}, clock, vcpReplyValid, {}, refusal);
}

bool SiliconDDC::exchangeCapabilityChunk(Channel* service, std::span<const std::uint8_t> request,
                                         std::span<std::uint8_t> reply, Clock& clock) {
    // Only the length and the checksum are checked on this path; matching the reply's offset to
    // the request is left to the caller, as readCapabilityString does for itself.
    return lockedExchange(service, capabilityRequestFrame(request), reply, clock, capabilityReplyValid);
}

std::string SiliconDDC::readCapabilities(Channel* service, Clock& clock) {
    return readCapabilityString(service, clock).text;
}

// Collects the string chunk by chunk, asking next for the offset just after the text taken so far.
// It ends at the end marker, at a refusal, after too many failures in a row or after too many
// accepted replies. Text gathered by then is returned in each case, and terminated is set only at
// the end marker. askOnce limits an exchange to one request, but the loop may still ask for the
// same offset again.
SiliconDDC::CapabilityRead SiliconDDC::readCapabilityString(Channel* service, Clock& clock, bool askOnce) {
    CapabilityRead read;
    std::string& result = read.text;
    if (!service) return read;
    std::uint16_t offset = 0;
    int errors = 0;
    int accepted = 0;
    while (true) {
        const std::uint8_t request[] = {kCapabilityRequestOpcode, static_cast<std::uint8_t>(offset >> 8),
                                        static_cast<std::uint8_t>(offset & 0xFF)};
        std::array<std::uint8_t, kCapabilityReplyLength> reply{};
        Refusal refusal;
        if (!lockedExchange(service, capabilityRequestFrame(request), reply, clock, capabilityReplyValid,
                            askOnce ? kOneRequest : Attempts{}, &refusal)) {
            if (refusal.everyWrite) {
                read.refused = true;
                return read;
            }
            ++errors;
        } else if (reply[1] == kCapabilityEndMarker) {
            read.terminated = true;
            return read;
        } else {
            const std::size_t length = reply[1] & 0x7F;
            // The length counts the opcode, two offset bytes and the text, so anything below 3
            // lacks a complete chunk header.
            if (length < 3 || length > 35) {
                ++errors;
            } else {
                // A chunk of another offset is not taken; the same offset is asked for again.
                if (reply[0] == kMonitorSourceAddress && reply[2] == kCapabilityReplyOpcode &&
                    reply[3] == request[1] && reply[4] == request[2]) {
                    // With length 35, bytes 5 to 36 are taken, 32 of them, and the offset moves on
                    // by 35 - 3 = 32.
                    for (std::size_t i = 5; i <= length + 1; ++i)
                        platform::appendLatin1AsUtf8(result, reply[i]);
                    offset = static_cast<std::uint16_t>(offset + length - 3);
                }
                // Counted even when the chunk was for another offset, so a monitor that keeps
                // sending the wrong one still ends the loop at kMaxCapabilityReplies.
                ++accepted;
                errors = 0;
            }
        }
        if (errors >= kMaxCapabilityErrors || accepted >= kMaxCapabilityReplies) return read;
    }
}

bool SiliconDDC::passesHeaderTest(const EDIDBlock& block) {
    // A full header is 00, six times FF, 00. One wrong end byte is tolerated, but not both, and
    // the six FF bytes must be exact.
    return std::all_of(block.begin() + 1, block.begin() + 7, [](std::uint8_t b) { return b == 0xFF; }) &&
           (block[0] == 0x00 || block[7] == 0x00);
}

bool SiliconDDC::readEDIDBlock(Channel* service, EDIDBlock& block, Clock& clock) {
    if (!service) return false;
    auto lock = service->lockExchange();
    for (int attempt = 0; attempt < kEDIDAttempts; ++attempt) {
        const bool read = service->read(kEDIDChipAddress, 0x00, block);
        if (!platform::exchangePause(clock, kTransferWait)) return false;
        if (read && passesHeaderTest(block)) return true;
    }
    // The block may now hold bytes that failed the header test; readEDID keeps them from its
    // callers by returning nullopt.
    return false;
}

std::optional<EDIDBlock> SiliconDDC::readEDID(Channel* service, Clock& clock) {
    EDIDBlock block{};
    if (!readEDIDBlock(service, block, clock)) return std::nullopt;
    return block;
}

// Needs only the block, so MonitorList can also use it on the system's copy of the EDID without
// touching the channel. A name keeps its spaces while a serial number stops at the first: "AB 12"
// stays whole as a name but becomes "AB" as a serial number.
std::pair<std::string, std::string> SiliconDDC::nameAndSerial(const EDIDBlock& block) {
    std::pair<std::string, std::string> result;
    platform::forEachEdidTextDescriptor(block,
                                        [&result](std::uint8_t tag, std::span<const std::uint8_t> text) {
                                            if (tag == platform::kEdidNameTag) {
                                                appendDescriptorText(result.first, text, true);
                                            } else if (tag == platform::kEdidSerialTag) {
                                                appendDescriptorText(result.second, text, false);
                                            }
                                        });
    return result;
}

std::pair<std::string, std::string> SiliconDDC::edidDisplayName(Channel* service, Clock& clock) {
    const auto block = readEDID(service, clock);
    if (!block) return {};
    return nameAndSerial(*block);
}

}  // namespace lumora::sdk
