/*
 * Plays a monitor on an I2C bus, with an EDID memory and a DDC/CI chip. A definition is read from
 * JSON and checked, and the monitor is built from it. A host then writes a request frame; if it is
 * well formed it may change the VCP table or leave one pending reply, which the next successful
 * DDC/CI read consumes. Faults can be set to make the bus or the replies misbehave, and counters,
 * logs and recorded violations show what the host did. One mutex guards this changing state, while
 * waiting for a held exchange happens outside it.
 */
#include "lumora/platform/sim/simulated_monitor.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "lumora/platform/hex_digits.h"
#include "lumora/platform/latin1.h"

namespace lumora::platform {

namespace {

// DDC/CI wire constants as the monitor sees them.
constexpr std::uint8_t kMonitorWriteAddress = 0x6E;  // destination of every request, source of every reply
constexpr std::uint8_t kHostAddress = 0x51;          // source of every request
constexpr std::uint8_t kReplyChecksumSeed = 0x50;    // the host's virtual address, first in a reply's XOR
constexpr std::uint8_t kOpVcpGet = 0x01;
constexpr std::uint8_t kOpVcpGetReply = 0x02;
constexpr std::uint8_t kOpVcpSet = 0x03;
constexpr std::uint8_t kOpSaveSettings = 0x0C;
constexpr std::uint8_t kOpCapabilities = 0xF3;
constexpr std::uint8_t kOpCapabilitiesReply = 0xE3;
constexpr std::size_t kMaxMessageLength = 32;  // the longest message a DDC/CI frame may carry
// A capabilities reply puts three bytes before the chunk, so its message is at most 35 bytes and
// fits the 7-bit length field.
constexpr std::size_t kMaxChunkSize = 32;
constexpr std::size_t kRecentFrameLimit = 64;
constexpr std::size_t kWriteLogLimit = 4096;  // a simulated session of hours stays small

std::string hexByte(std::uint8_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

std::uint8_t xorAll(std::uint8_t seed, std::span<const std::uint8_t> bytes) {
    for (auto byte : bytes) seed ^= byte;
    return seed;
}

// A reply frame: 0x6E, 0x80|length, message, checksum (seed 0x50 over everything before it).
std::vector<std::uint8_t> replyFrame(std::span<const std::uint8_t> message) {
    std::vector<std::uint8_t> frame;
    frame.reserve(message.size() + 3);
    frame.push_back(kMonitorWriteAddress);
    // The high bit is set on the length: a VCP reply of 8 bytes is announced as 0x88.
    frame.push_back(static_cast<std::uint8_t>(0x80 | message.size()));
    frame.insert(frame.end(), message.begin(), message.end());
    // The address and length bytes are already in the frame, so they are covered. XORing the seed
    // with the finished frame, checksum included, gives 0.
    frame.push_back(xorAll(kReplyChecksumSeed, frame));
    return frame;
}

// Spaces and line breaks may stand anywhere, even between the two digits of a byte. Any other
// character or an odd number of digits fails, while empty text succeeds with no bytes.
std::optional<std::vector<std::uint8_t>> parseHex(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    // Holds the first digit of a pair; -1 means that none is waiting.
    int high = -1;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\t' || c == '\r') continue;
        const int digit = hexDigitValue(c);
        if (digit < 0) {
            return std::nullopt;
        }
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high << 4 | digit));
            high = -1;
        }
    }
    if (high >= 0) return std::nullopt;
    return bytes;
}

// The key is hexadecimal with or without the prefix: "0x10" and "10" both give 16, and "A" gives
// 10. A bare "0x" is not stripped and fails on the x.
std::optional<std::uint8_t> parseVcpCode(std::string key) {
    if (key.size() > 2 && key[0] == '0' && (key[1] == 'x' || key[1] == 'X')) key = key.substr(2);
    if (key.empty() || key.size() > 2) return std::nullopt;
    auto bytes = parseHex(key.size() == 1 ? "0" + key : key);
    // The size check catches a key of two spaces, which parses to no bytes at all.
    if (!bytes || bytes->size() != 1) return std::nullopt;
    return (*bytes)[0];
}

// Returns false so that a check can report its reason and fail in one statement. The caller may
// pass null when it does not want the text.
bool fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

// A missing key is a success and leaves the default in place. Larger counts are cut to 1,000,000,
// which keeps the conversion to int in range.
bool readCount(const nlohmann::json& object, const char* key, int& out, std::string* error) {
    if (!object.contains(key)) return true;
    const auto& value = object[key];
    if (!value.is_number_integer() || value.get<long long>() < 0) {
        return fail(error, std::string("\"") + key + "\" must be a count of zero or more");
    }
    out = static_cast<int>(std::min<long long>(value.get<long long>(), 1'000'000));
    return true;
}

// Fields are filled as they are read, so after a failure some may already be changed. The caller
// discards the whole definition in that case.
bool readFaults(const nlohmann::json& object, SimulatedMonitorFaults& faults, std::string* error) {
    if (!object.is_object()) return fail(error, "\"faults\" must be an object");
    if (!readCount(object, "failNextWrites", faults.failNextWrites, error) ||
        !readCount(object, "failNextReads", faults.failNextReads, error) ||
        !readCount(object, "badReplyChecksums", faults.badReplyChecksums, error) ||
        !readCount(object, "wrongCapabilityOffsets", faults.wrongCapabilityOffsets, error)) {
        return false;
    }
    if (object.contains("silent")) {
        if (!object["silent"].is_boolean()) return fail(error, "\"silent\" must be true or false");
        faults.silent = object["silent"].get<bool>();
    }
    if (object.contains("silentCodes")) {
        const auto& codes = object["silentCodes"];
        if (!codes.is_array()) return fail(error, "\"silentCodes\" must be an array of VCP codes");
        for (const auto& code : codes) {
            const auto parsed = code.is_string() ? parseVcpCode(code.get<std::string>()) : std::nullopt;
            if (!parsed) return fail(error, "\"silentCodes\" must be an array of VCP codes");
            faults.silentCodes.insert(*parsed);
        }
    }
    return true;
}

// Missing, non-integer and out-of-range values all look the same to the caller, which supplies the
// error text.
std::optional<std::uint16_t> readWord(const nlohmann::json& entry, const char* key) {
    if (!entry.contains(key) || !entry[key].is_number_integer()) return std::nullopt;
    const auto value = entry[key].get<long long>();
    if (value < 0 || value > 0xFFFF) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

}  // namespace

// Stops at the first problem, describes it in error and returns nothing. Only "name" is required;
// other absent keys keep the defaults of the definition. On success error is not written.
std::optional<SimulatedMonitorDefinition> SimulatedMonitorDefinition::fromJson(const std::string& text,
                                                                               std::string* error) {
    // With exceptions switched off, a syntax error comes back as a discarded value, which the next
    // check turns into an ordinary failure.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        fail(error, "not a JSON object");
        return std::nullopt;
    }
    SimulatedMonitorDefinition definition;
    if (!json.contains("name") || !json["name"].is_string() || json["name"].get<std::string>().empty()) {
        fail(error, "\"name\" must be a non-empty text");
        return std::nullopt;
    }
    definition.name = json["name"].get<std::string>();
    // The default path follows the name, so "Desk" gives "sim/Desk" unless the file sets its own.
    definition.path = "sim/" + definition.name;
    if (json.contains("path")) {
        if (!json["path"].is_string()) {
            fail(error, "\"path\" must be a text");
            return std::nullopt;
        }
        definition.path = json["path"].get<std::string>();
    }
    if (json.contains("edid")) {
        auto edid = json["edid"].is_string() ? parseHex(json["edid"].get<std::string>()) : std::nullopt;
        // EDID data comes in blocks of 128 bytes. Empty text passes as zero blocks, and the
        // monitor then behaves as if its EDID memory were absent.
        if (!edid || edid->size() % 128 != 0) {
            fail(error, "\"edid\" must be hexadecimal text of a multiple of 128 bytes");
            return std::nullopt;
        }
        definition.edid = std::move(*edid);
    }
    if (json.contains("capabilities")) {
        // Conversion is tried here just as a check; the text stays UTF-8 until the constructor
        // turns it into one byte per character.
        if (!json["capabilities"].is_string() || !utf8ToLatin1(json["capabilities"].get<std::string>())) {
            fail(error, "\"capabilities\" must be a text of characters U+0000-U+00FF");
            return std::nullopt;
        }
        definition.capabilities = json["capabilities"].get<std::string>();
    }
    if (json.contains("capabilityChunkSize")) {
        const auto& size = json["capabilityChunkSize"];
        if (!size.is_number_integer() || size.get<long long>() < 1 ||
            size.get<long long>() > static_cast<long long>(kMaxChunkSize)) {
            fail(error, "\"capabilityChunkSize\" must be 1-32");
            return std::nullopt;
        }
        definition.capabilityChunkSize = size.get<std::size_t>();
    }
    if (json.contains("vcp")) {
        if (!json["vcp"].is_object()) {
            fail(error, "\"vcp\" must be an object");
            return std::nullopt;
        }
        for (const auto& [key, entry] : json["vcp"].items()) {
            const auto code = parseVcpCode(key);
            const auto current = entry.is_object() ? readWord(entry, "current") : std::nullopt;
            const auto maximum = entry.is_object() ? readWord(entry, "maximum") : std::nullopt;
            if (!code || !current || !maximum) {
                fail(error, "\"vcp\" entry \"" + key +
                                "\" needs a hexadecimal code and \"current\" and \"maximum\" of 0-65535");
                return std::nullopt;
            }
            // Two spellings of one code, such as "10" and "0x10", share an entry, and the one
            // visited later wins. A current value above the maximum is kept as given, since
            // clamping happens on a set request.
            definition.vcp[*code] = SimulatedVcpValue{*current, *maximum};
        }
    }
    if (json.contains("faults") && !readFaults(json["faults"], definition.faults, error)) return std::nullopt;
    if (json.contains("velmorPictureModeReadBack")) {
        if (!json["velmorPictureModeReadBack"].is_boolean()) {
            fail(error, "\"velmorPictureModeReadBack\" must be true or false");
            return std::nullopt;
        }
        definition.velmorPictureModeReadBack = json["velmorPictureModeReadBack"].get<bool>();
    }
    return definition;
}

std::optional<SimulatedMonitorDefinition> SimulatedMonitorDefinition::fromFile(
    const std::filesystem::path& file, std::string* error) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        fail(error, file.string() + ": cannot be read");
        return std::nullopt;
    }
    std::ostringstream text;
    text << stream.rdbuf();
    // The parser's reason goes into a local text first, so the file name can be put before it and
    // a null error still works.
    std::string reason;
    auto definition = fromJson(text.str(), &reason);
    if (!definition) fail(error, file.string() + ": " + reason);
    return definition;
}

// The chunk size is clamped again because a definition may be built in code without passing the
// JSON checks. A size of zero would make the first capabilities reply empty, which a host reads as
// the end of the string. Capabilities that do not convert to Latin-1 become empty.
SimulatedMonitor::SimulatedMonitor(SimulatedMonitorDefinition definition)
    : name_(std::move(definition.name)),
      path_(std::move(definition.path)),
      capabilityChunkSize_(std::clamp<std::size_t>(definition.capabilityChunkSize, 1, kMaxChunkSize)),
      edid_(std::move(definition.edid)),
      vcp_(std::move(definition.vcp)),
      faults_(definition.faults),
      velmorPictureModeReadBack_(definition.velmorPictureModeReadBack) {
    const auto bytes = utf8ToLatin1(definition.capabilities).value_or(std::string{});
    capabilities_.assign(bytes.begin(), bytes.end());
}

std::shared_ptr<SimulatedMonitor> SimulatedMonitor::fromFile(const std::filesystem::path& file,
                                                             std::string* error) {
    auto definition = SimulatedMonitorDefinition::fromFile(file, error);
    if (!definition) return nullptr;
    return std::make_shared<SimulatedMonitor>(std::move(*definition));
}

// The future is copied under the lock and waited for without it; otherwise holdExchangesUntil and
// the accessors would block until it is ready. Only the DDC/CI chip is held back, so EDID traffic
// goes on.
void SimulatedMonitor::waitUntilReady(std::uint8_t chip) const {
    if (chip != kDDCCIChipAddress) return;
    std::shared_future<void> ready;
    {
        std::lock_guard lock(mutex_);
        ready = ready_;
    }
    // Waiting on a shared_future without state is undefined, and that is the case until an
    // exchange has been held.
    if (ready.valid()) ready.wait();
}

void SimulatedMonitor::holdExchangesUntil(std::shared_future<void> ready) {
    std::lock_guard lock(mutex_);
    ready_ = std::move(ready);
}

// The result says whether the bus acknowledged the bytes, not whether the request was understood.
// A malformed DDC/CI frame returns true and shows up as a rejected frame, with no reply to read
// afterwards.
bool SimulatedMonitor::write(std::uint8_t chip, std::uint8_t dataAddress,
                             std::span<const std::uint8_t> bytes) {
    // This must come before the lock: holding mutex_ through the wait would stop all other use of
    // the monitor.
    waitUntilReady(chip);
    std::lock_guard lock(mutex_);
    ++statistics_.writes;
    // Silence is tested first, so writes during it do not use up failNextWrites. The failure count
    // applies to any chip address.
    if (faults_.silent) return false;
    if (faults_.failNextWrites > 0) {
        --faults_.failNextWrites;
        return false;
    }
    if (chip == kEDIDChipAddress) return !edid_.empty();  // the EDID memory is write-protected
    if (chip != kDDCCIChipAddress) return false;          // no such chip on this bus

    // The monitor acknowledges every byte on the wire and judges the frame once it is complete.
    // Parsing byte by byte: source address, 0x80|length, the message, the checksum.
    enum class Expect { Length, Message, Checksum, Nothing } expect = Expect::Length;
    // The checksum covers both addresses, so it starts at 0x6E ^ 0x51 = 0x3F for a proper source.
    // For the request 82 01 10 it goes on to BD, BC and AC, and AC is the checksum byte the host
    // must send.
    std::uint8_t sum = xorAll(kMonitorWriteAddress, std::span(&dataAddress, 1));
    std::vector<std::uint8_t> message;
    std::size_t length = 0;
    bool wellFormed = dataAddress == kHostAddress;
    bool checksumRight = false;
    for (auto byte : bytes) {
        switch (expect) {
            case Expect::Length:
                length = byte & 0x7F;
                if ((byte & 0x80) == 0 || length > kMaxMessageLength) wellFormed = false;
                // A length of zero has no message bytes, so the next byte is already the checksum.
                expect = length == 0 ? Expect::Checksum : Expect::Message;
                break;
            case Expect::Message:
                message.push_back(byte);
                if (message.size() == length) expect = Expect::Checksum;
                break;
            case Expect::Checksum:
                checksumRight = byte == sum;
                expect = Expect::Nothing;
                break;
            case Expect::Nothing:
                wellFormed = false;  // bytes after the checksum: not a frame this monitor knows
                break;
        }
        // Added after the comparison above, so the checksum byte is not part of the sum it is
        // compared with.
        sum ^= byte;
    }
    // A frame that ends early leaves expect short of Nothing and is rejected like one with a wrong
    // checksum. Rejection also drops a reply still waiting from an earlier request.
    if (expect != Expect::Nothing || !wellFormed || !checksumRight) {
        ++statistics_.rejectedFrames;
        pending_.reset();
        return true;
    }
    ++statistics_.acceptedFrames;
    // The stored bytes start at the length byte; the source address is not included.
    recentFrames_.emplace_back(bytes.begin(), bytes.end());
    if (recentFrames_.size() > kRecentFrameLimit) recentFrames_.erase(recentFrames_.begin());
    handleFrame(message);
    return true;
}

// Runs with mutex_ held by write. A message whose size does not fit its opcode is dropped without
// a reply, although the frame has been counted as accepted, and the host then notices it by a
// failing read.
void SimulatedMonitor::handleFrame(std::span<const std::uint8_t> message) {
    // A new request supersedes whatever reply was still waiting.
    pending_.reset();
    if (message.empty()) return;
    switch (message[0]) {
        case kOpVcpGet: {
            if (message.size() != 2) return;
            ++statistics_.vcpGets;
            const auto code = message[1];
            ++statistics_.vcpGetsByCode[code];
            // The request is counted before this point, so the statistics show it even though no
            // reply follows.
            if (faults_.silentCodes.contains(code)) return;
            const auto found = vcp_.find(code);
            const bool supported = found != vcp_.end();
            const auto value = supported ? found->second : SimulatedVcpValue{};
            // Both values travel high byte first. A maximum of 100 and a current value of 50 give
            // 02 00, the code, then 00 00 64 00 32.
            const std::uint8_t reply[] = {kOpVcpGetReply,
                                          static_cast<std::uint8_t>(supported ? 0x00 : 0x01),  // result code
                                          code,
                                          0x00,  // type: set parameter
                                          static_cast<std::uint8_t>(value.maximum >> 8),
                                          static_cast<std::uint8_t>(value.maximum & 0xFF),
                                          static_cast<std::uint8_t>(value.current >> 8),
                                          static_cast<std::uint8_t>(value.current & 0xFF)};
            prepareReply(replyFrame(reply), "VCP get " + hexByte(code));
            return;
        }
        case kOpVcpSet: {
            if (message.size() != 4) return;
            ++statistics_.vcpSets;
            // The high byte comes first: 0x01 and 0x2C make 300.
            auto value = static_cast<std::uint16_t>(message[2] << 8 | message[3]);
            if (vcpWrites_.size() >= kWriteLogLimit) vcpWrites_.erase(vcpWrites_.begin());
            // Logged before the lookup and the clamp, so the log holds the value as sent, also for
            // codes this monitor lacks. The oldest entry makes room once the limit is reached.
            vcpWrites_.emplace_back(message[1], value);
            const auto found = vcp_.find(message[1]);
            if (found == vcp_.end()) return;  // unsupported codes are ignored, as firmware does
            const auto preset = value >> 8;
            // With this option, a value of 0xE3 whose low byte is zero is stored with the low byte
            // filled, except for three high bytes: 0x0500 becomes 0x05FF, while 0x1000 stays. The
            // maximum still applies afterwards, so it must be at least 0x05FF for that result to
            // be read back whole.
            if (velmorPictureModeReadBack_ && message[1] == 0xE3 && (value & 0xFF) == 0 && preset != 0x0F &&
                preset != 0x10 && preset != 0x14) {
                value |= 0xFF;
            }
            found->second.current = std::min(value, found->second.maximum);
            // The observer gets the stored, clamped value. It runs while mutex_ is held, so a slow
            // observer delays the other users of this monitor.
            if (vcpSetObserver_) vcpSetObserver_(found->first, found->second);
            return;
        }
        case kOpCapabilities: {
            if (message.size() != 3) return;
            ++statistics_.capabilityRequests;
            // The offset is 16 bits, high byte first: 0x01 and 0x20 ask for byte 288.
            const std::size_t offset = static_cast<std::size_t>(message[1]) << 8 | message[2];
            std::size_t echoed = offset;
            if (faults_.wrongCapabilityOffsets > 0) {
                --faults_.wrongCapabilityOffsets;
                // Only the echoed offset is wrong, one chunk ahead; the data still belongs to the
                // requested offset. With chunks of 32, a request at 64 is answered as 96, which a
                // host can detect by comparing. The mask keeps the sum within 16 bits.
                echoed = (offset + capabilityChunkSize_) & 0xFFFF;
            }
            std::vector<std::uint8_t> reply = {kOpCapabilitiesReply, static_cast<std::uint8_t>(echoed >> 8),
                                               static_cast<std::uint8_t>(echoed & 0xFF)};
            // Past the end the chunk is empty, which tells the host the string is complete.
            if (offset < capabilities_.size()) {
                // The last chunk may be shorter. A string of 100 bytes in chunks of 32 gives 4
                // bytes at offset 96 and none at 100.
                const auto count = std::min(capabilityChunkSize_, capabilities_.size() - offset);
                reply.insert(reply.end(), capabilities_.begin() + static_cast<std::ptrdiff_t>(offset),
                             capabilities_.begin() + static_cast<std::ptrdiff_t>(offset + count));
            }
            prepareReply(replyFrame(reply), "capabilities at " + std::to_string(offset));
            return;
        }
        // The frame counts as accepted, but nothing is stored: VCP values already take effect when
        // set.
        case kOpSaveSettings:
        default:
            return;  // no reply
    }
}

// Flipping all bits of the last byte guarantees a wrong checksum. The fault is used up when a
// reply is prepared, even if the host never reads it. The calling thread is remembered so that
// read can tell when another thread collects the reply.
void SimulatedMonitor::prepareReply(std::vector<std::uint8_t> reply, std::string request) {
    if (faults_.badReplyChecksums > 0) {
        --faults_.badReplyChecksums;
        reply.back() ^= 0xFF;
    }
    pending_ = PendingReply{std::move(reply), std::this_thread::get_id(), std::move(request)};
}

// A DDC/CI read succeeds only if a request has left a reply. That reply is consumed even when the
// buffer was too short for it, so a second read fails until a new request is written. EDID reads
// leave a pending reply alone.
bool SimulatedMonitor::read(std::uint8_t chip, std::uint8_t offset, std::span<std::uint8_t> buffer) {
    waitUntilReady(chip);
    std::lock_guard lock(mutex_);
    ++statistics_.reads;
    if (faults_.silent) return false;
    if (faults_.failNextReads > 0) {
        --faults_.failNextReads;
        return false;
    }
    if (chip == kEDIDChipAddress) {
        if (edid_.empty()) return false;
        ++statistics_.edidReads;
        // The memory wraps around like the small EEPROMs monitors carry.
        for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = edid_[(offset + i) % edid_.size()];
        return true;
    }
    if (chip != kDDCCIChipAddress || !pending_) return false;
    // The mix-up is recorded but the read still delivers the bytes, so the host carries on and the
    // violation is found through integrityViolations.
    if (pending_->requester != std::this_thread::get_id()) {
        violations_.push_back("the reply to " + pending_->request +
                              " of one thread was read by another: two exchanges interleaved");
    }
    // Bytes beyond the reply read as zero; a reply longer than the buffer is cut, as on the wire.
    std::fill(buffer.begin(), buffer.end(), 0);
    std::copy_n(pending_->bytes.begin(), std::min(buffer.size(), pending_->bytes.size()), buffer.begin());
    pending_.reset();
    ++statistics_.repliesRead;
    return true;
}

// Takes no lock, as the path is set in the constructor and not changed afterwards.
std::string SimulatedMonitor::path() const { return path_; }

std::optional<SimulatedVcpValue> SimulatedMonitor::vcp(std::uint8_t code) const {
    std::lock_guard lock(mutex_);
    const auto found = vcp_.find(code);
    if (found == vcp_.end()) return std::nullopt;
    return found->second;
}

// Stores the value as given, without clamping, logging or calling the observer, and adds the code
// if it was not supported before.
void SimulatedMonitor::setVcp(std::uint8_t code, SimulatedVcpValue value) {
    std::lock_guard lock(mutex_);
    vcp_[code] = value;
}

void SimulatedMonitor::setVcpSetObserver(VcpSetObserver observer) {
    std::lock_guard lock(mutex_);
    vcpSetObserver_ = std::move(observer);
}

void SimulatedMonitor::removeVcp(std::uint8_t code) {
    std::lock_guard lock(mutex_);
    vcp_.erase(code);
}

std::string SimulatedMonitor::capabilities() const {
    std::lock_guard lock(mutex_);
    return latin1ToUtf8(capabilities_);
}

// Converts before taking the lock, and keeps the old string when a character lies outside Latin-1.
bool SimulatedMonitor::setCapabilities(const std::string& utf8) {
    const auto bytes = utf8ToLatin1(utf8);
    if (!bytes) return false;
    std::lock_guard lock(mutex_);
    capabilities_.assign(bytes->begin(), bytes->end());
    return true;
}

std::vector<std::uint8_t> SimulatedMonitor::edid() const {
    std::lock_guard lock(mutex_);
    return edid_;
}

void SimulatedMonitor::setEdid(std::vector<std::uint8_t> edid) {
    std::lock_guard lock(mutex_);
    edid_ = std::move(edid);
}

// Sets the number of failures still to come and does not add to it, so 0 cancels them. Negative
// counts are treated as 0; the three setters below work alike.
void SimulatedMonitor::failNextWrites(int count) {
    std::lock_guard lock(mutex_);
    faults_.failNextWrites = std::max(count, 0);
}

void SimulatedMonitor::failNextReads(int count) {
    std::lock_guard lock(mutex_);
    faults_.failNextReads = std::max(count, 0);
}

void SimulatedMonitor::corruptNextReplyChecksums(int count) {
    std::lock_guard lock(mutex_);
    faults_.badReplyChecksums = std::max(count, 0);
}

void SimulatedMonitor::echoWrongCapabilityOffset(int count) {
    std::lock_guard lock(mutex_);
    faults_.wrongCapabilityOffsets = std::max(count, 0);
}

void SimulatedMonitor::setSilent(bool silent) {
    std::lock_guard lock(mutex_);
    faults_.silent = silent;
}

void SimulatedMonitor::setSilentCode(std::uint8_t code, bool silent) {
    std::lock_guard lock(mutex_);
    if (silent) {
        faults_.silentCodes.insert(code);
    } else {
        faults_.silentCodes.erase(code);
    }
}

// The counts are those still outstanding, since each use lowers them.
SimulatedMonitorFaults SimulatedMonitor::faults() const {
    std::lock_guard lock(mutex_);
    return faults_;
}

SimulatedMonitor::Statistics SimulatedMonitor::statistics() const {
    std::lock_guard lock(mutex_);
    return statistics_;
}

std::vector<std::string> SimulatedMonitor::integrityViolations() const {
    std::lock_guard lock(mutex_);
    return violations_;
}

std::vector<std::vector<std::uint8_t>> SimulatedMonitor::recentFrames() const {
    std::lock_guard lock(mutex_);
    return recentFrames_;
}

std::vector<std::pair<std::uint8_t, std::uint16_t>> SimulatedMonitor::vcpWrites() const {
    std::lock_guard lock(mutex_);
    return vcpWrites_;
}

// Clears the records of past traffic only. VCP values, faults and a pending reply stay as they
// are.
void SimulatedMonitor::resetStatistics() {
    std::lock_guard lock(mutex_);
    statistics_ = Statistics{};
    vcpWrites_.clear();
    violations_.clear();
    recentFrames_.clear();
}

// A file that fails to load is reported and skipped, so the others still load. The extension is
// compared exactly, so ".JSON" is passed over.
std::vector<std::shared_ptr<SimulatedMonitor>> loadSimulatedMonitors(const std::filesystem::path& folder,
                                                                     std::vector<std::string>* errors) {
    std::vector<std::filesystem::path> files;
    std::error_code code;
    // The error code makes a folder that cannot be opened look empty instead of throwing, and the
    // cause is reported after the loop.
    for (const auto& entry : std::filesystem::directory_iterator(folder, code)) {
        if (entry.path().extension() == ".json") files.push_back(entry.path());
    }
    if (code && errors) errors->push_back(folder.string() + ": " + code.message());
    // Directory order is unspecified, so sorting makes the order of the monitors repeatable.
    std::sort(files.begin(), files.end());
    std::vector<std::shared_ptr<SimulatedMonitor>> monitors;
    for (const auto& file : files) {
        std::string error;
        if (auto monitor = SimulatedMonitor::fromFile(file, &error)) {
            monitors.push_back(std::move(monitor));
        } else if (errors) {
            errors->push_back(error);
        }
    }
    return monitors;
}

}  // namespace lumora::platform
