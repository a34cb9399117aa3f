/*
 * Talks DDC/CI and reads EDID over I2C, with a framebuffer number that by default names a Linux
 * I2C bus. The command functions build a checksummed frame and pass it to FramebufferI2CRequest,
 * which lets one exchange at a time onto each framebuffer, opens the channel and has perform run
 * the transfer. Replies are checked before use, and the VCP and capabilities reads are retried
 * when a check fails. The channel source, clock and base delay sit in one replaceable environment
 * behind a mutex. Once the program starts to quit, new requests are refused and pauses end their
 * exchange.
 */
#include "lumora/monitor/framebuffer_i2c.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <mutex>
#include <span>
#include <string>

#include "lumora/monitor/silicon_ddc.h"
#include "lumora/platform/edid_facts.h"
#include "lumora/platform/linux/linux_i2c.h"

namespace {

using lumora::platform::I2CChannel;

// Addresses are in 8-bit form, with the lowest bit set for reading. perform shifts that bit out,
// so 0x6E and 0x6F both reach chip 0x37.
constexpr uint8_t kDDCWriteAddress = 0x6E;
constexpr uint8_t kDDCReadAddress = 0x6F;
constexpr uint8_t kHostSubAddress = 0x51;
constexpr uint8_t kEDIDWriteAddress = 0xA0;
constexpr uint8_t kEDIDReadAddress = 0xA1;
// DDC/CI frames: a length byte with this flag, then the opcode and its data.
constexpr uint8_t kLengthFlag = 0x80;
constexpr uint8_t kGetVCPOpcode = 0x01;
constexpr uint8_t kGetVCPReplyOpcode = 0x02;
constexpr uint8_t kSetVCPOpcode = 0x03;
constexpr uint8_t kCapabilitiesRequestOpcode = 0xF3;
constexpr uint8_t kCapabilitiesReplyOpcode = 0xE3;
// Counts reply bytes 2 to 9, from the opcode to the low byte of the current value. With the length
// flag it appears on the wire as 0x88.
constexpr uint8_t kGetVCPReplyLength = 8;
// A reply's checksum seed: the host's address as the monitor writes to it.
constexpr uint8_t kReplySeed = 0x50;
// What a whole get-VCP reply (bytes 3-10) XORs to when seeded with the request's reply address and
// sub-address: the checksum over 0x6F 0x51 and the reply's source, length and opcode bytes.
constexpr uint8_t kGetVCPReplyCheck = 0x8A;
constexpr uint64_t kAMDExtraDelay = 30'000'000;  // ns
constexpr std::chrono::milliseconds kWriteHold{20};
constexpr std::chrono::milliseconds kRetryWait{50};
constexpr int kAttempts = 30;
constexpr int kMaxCapabilityChunks = 100;
// Five header bytes (source, length, opcode, two offset bytes), up to 32 bytes of text and a
// checksum.
constexpr std::size_t kCapabilityReplyLength = 38;
// Two bytes of source and length, the eight counted bytes and a checksum.
constexpr std::size_t kVCPReplyLength = 11;

std::mutex& environmentMutex() {
    static std::mutex mutex;
    return mutex;
}

// Never destroyed: a monitor queue's exchange in progress at exit opens its bus while the process's
// static objects go.
lumora::sdk::FramebufferI2CEnvironment& environment() {
    static auto* current = new lumora::sdk::FramebufferI2CEnvironment{
        [](uint32_t framebuffer) -> std::shared_ptr<I2CChannel> {
            // A larger number would turn negative in the cast; 0xFFFFFFFF, which GetFramebuffer
            // returns, would become -1.
            if (framebuffer > static_cast<uint32_t>(INT32_MAX)) return nullptr;
            return lumora::platform::LinuxI2CChannel::open(static_cast<int>(framebuffer));
        },
        nullptr};
    return *current;
}

std::shared_ptr<I2CChannel> channelOf(uint32_t framebuffer) {
    std::function<std::shared_ptr<I2CChannel>(uint32_t)> source;
    {
        std::lock_guard lock(environmentMutex());
        // Copied under the lock but called after it is released, so opening a bus does not block
        // other users of the environment, and a source that touches the environment cannot
        // deadlock on this non-recursive mutex.
        source = environment().channel;
    }
    return source ? source(framebuffer) : nullptr;
}

// The reference is used after the lock is released, so a clock placed in the environment must
// outlive any pause still running on it.
lumora::platform::Clock& layerClock() {
    std::lock_guard lock(environmentMutex());
    return environment().clock ? *environment().clock : lumora::platform::systemClock();
}

// A pause of the exchange; false when the program's quit abandons the exchange there.
bool pause(std::chrono::microseconds duration) {
    // A zero pause still reports a quit, so an exchange with no delay can be abandoned too.
    return duration.count() <= 0 ? !lumora::platform::monitorExchangesEnded()
                                 : lumora::platform::exchangePause(layerClock(), duration);
}

// Runs one request on the channel; the caller holds the framebuffer's semaphore and the channel lock.
uint32_t perform(I2CChannel& channel, const IOI2CRequest& request) {
    const auto sendType = request.sendTransactionType;
    const auto replyType = request.replyTransactionType;
    // These comparisons rely on the numeric order of the transaction constants: sending goes no
    // further than a simple transaction, replying no further than a DDC/CI reply.
    if (sendType > kFramebufferI2CSimpleTransaction || replyType > kFramebufferI2CDDCciReplyTransaction) {
        return kFramebufferI2CUnsupportedTransaction;
    }
    const auto sendChip = static_cast<uint8_t>(request.sendAddress >> 1);
    const auto replyChip = static_cast<uint8_t>(request.replyAddress >> 1);
    const bool sends = sendType != kFramebufferI2CNoTransaction;
    const bool replies = replyType != kFramebufferI2CNoTransaction && request.replyBytes > 0;
    // The first send byte is used below as the sub-address, so a send needs at least one byte. A
    // reply type with zero reply bytes counts as no reply and needs no buffer.
    if ((sends && (!request.sendBuffer || request.sendBytes == 0)) || (replies && !request.replyBuffer)) {
        return kFramebufferI2CTransferFailed;
    }
    std::span<uint8_t> reply(request.replyBuffer, replies ? request.replyBytes : 0);
    // A one-byte send followed by a simple read of the same chip is an offset-addressed read (the
    // EDID): one transaction on the channel.
    if (sends && replies && replyType == kFramebufferI2CSimpleTransaction && request.sendBytes == 1 &&
        sendChip == replyChip && sendChip != lumora::platform::kDDCCIChipAddress) {
        return channel.read(replyChip, request.sendBuffer[0], reply) ? kFramebufferI2CSuccess
                                                                     : kFramebufferI2CTransferFailed;
    }
    // The channel takes the sub-address apart from the data, so byte 0 (0x51 in a DDC/CI frame)
    // goes separately and the remaining bytes form the payload.
    if (sends && !channel.write(sendChip, request.sendBuffer[0],
                                std::span<const uint8_t>(request.sendBuffer + 1, request.sendBytes - 1))) {
        return kFramebufferI2CTransferFailed;
    }
    if (replies) {
        // minReplyDelay is in nanoseconds: 30,000,000 becomes a pause of 30,000 microseconds. The
        // monitor needs this time to prepare its reply before the read.
        if (!pause(std::chrono::microseconds(request.minReplyDelay / 1000)))
            return kFramebufferI2CTransferFailed;
        if (!channel.read(replyChip, request.replySubAddress, reply)) return kFramebufferI2CTransferFailed;
    }
    return kFramebufferI2CSuccess;
}

uint8_t xorBytes(uint8_t seed, const uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) seed ^= bytes[i];
    return seed;
}

// The checksum of a request to the monitor: its address, then every byte sent after it.
uint8_t requestChecksum(std::initializer_list<uint8_t> bytes) {
    return xorBytes(kDDCWriteAddress, bytes.begin(), bytes.size());
}

// Appends up to count bytes to the C string in text (capacity bytes in all); false when some did not fit.
bool appendBounded(char* text, std::size_t capacity, const char* bytes, std::size_t count) {
    // strnlen returns capacity when it finds no terminator, which the next line treats as an
    // unusable buffer.
    const std::size_t used = strnlen(text, capacity);
    if (used >= capacity) return false;  // not a C string within its capacity: leave it alone
    // One byte is reserved for the terminator. With capacity 8 and "abc" already stored, room is
    // 4, so appending 10 bytes copies 4 and returns false.
    const std::size_t room = capacity - 1 - used;
    const std::size_t copied = std::min(room, count);
    std::memcpy(text + used, bytes, copied);
    text[used + copied] = '\0';
    return copied == count;
}

// The request only borrows both buffers, so they must live until FramebufferI2CRequest has
// returned. Delay is in nanoseconds.
IOI2CRequest ddcRequest(const uint8_t* send, uint32_t sendBytes, uint8_t* reply, uint32_t replyBytes,
                        uint8_t replySubAddress, uint64_t delay) {
    IOI2CRequest request{};
    request.sendTransactionType = kFramebufferI2CSimpleTransaction;
    request.sendAddress = kDDCWriteAddress;
    request.sendBuffer = send;
    request.sendBytes = sendBytes;
    request.replyTransactionType = static_cast<uint32_t>(SupportedTransactionType());
    request.replyAddress = kDDCReadAddress;
    request.replySubAddress = replySubAddress;
    request.minReplyDelay = delay;
    request.replyBuffer = reply;
    request.replyBytes = replyBytes;
    return request;
}

// Meaningful only after FramebufferI2CRequest has filled in the result.
void reportUnsupported(const IOI2CRequest& request) {
    if (request.result == kFramebufferI2CUnsupportedTransaction)
        std::fputs("Unsupported Transaction Type! ", stdout);
}

}  // namespace

namespace lumora::sdk {

// Returns the previous environment, so a caller can put it back later. An exchange that already
// has its channel carries on with that channel.
FramebufferI2CEnvironment setFramebufferI2CEnvironment(FramebufferI2CEnvironment replacement) {
    std::lock_guard lock(environmentMutex());
    std::swap(environment(), replacement);
    return replacement;
}

}  // namespace lumora::sdk

extern "C" {

// The registry half: Linux has no display registry to find a framebuffer in.
uint32_t IOFramebufferPortFromCGDisplayID(uint32_t, const char*) { return 0; }
const char* getDisplayDeviceLocation(uint32_t) { return nullptr; }
uint32_t GetExternalDisplayIDs(uint32_t*, uint32_t) { return 0; }

// The index counts from 1. Bad arguments give 0, and a valid index gives a number that the default
// channel source refuses to open.
uint32_t GetFramebuffer(uint32_t index, const uint32_t* screenNumbers, uint32_t count) {
    if (index < 1 || index > count || !screenNumbers) return 0;
    return 0xFFFFFFFF;  // no framebuffer is known for any screen
}

void InitAllMonitorFramebufferImpl(FramebufferEntry* entries, uint32_t capacity, uint8_t* count) {
    uint32_t screens[256];
    const auto found = GetExternalDisplayIDs(screens, 256);
    // Limited by the caller's capacity and by 255, so the cast to uint8_t cannot wrap. A null
    // entries pointer reports a count of 0.
    const auto stored = static_cast<uint8_t>(std::min<uint32_t>({found, capacity, 255}));
    for (uint32_t i = 0; entries && i < stored; ++i) {
        entries[i] = {screens[i], GetFramebuffer(i + 1, screens, found)};
    }
    if (count) *count = entries ? stored : 0;
}

void ReleaseAllMonitorFramebufferImpl(const uint32_t*, uint32_t) {}  // framebuffer numbers own nothing

// Our channels run DDC/CI reply transactions (a write, the pause, a plain read).
int SupportedTransactionType(void) { return kFramebufferI2CDDCciReplyTransaction; }

I2CRequestSemaphore* I2CRequestQueue(uint32_t framebuffer) {
    // Entries are never removed, so a semaphore handed out stays valid; the table grows as needed. Never
    // destroyed either: a monitor queue's exchange in progress at exit waits on its bus's semaphore while
    // the process's static objects go.
    static auto* mutex = new std::mutex;
    static auto* table = new std::map<uint32_t, std::unique_ptr<I2CRequestSemaphore>>;
    std::lock_guard lock(*mutex);
    // The first use of a framebuffer number inserts an empty slot, filled just below; later calls
    // get the same semaphore, which is what makes requests to one framebuffer take turns.
    auto& entry = (*table)[framebuffer];
    if (!entry) entry = std::make_unique<I2CRequestSemaphore>();
    return entry.get();
}

uint64_t DDCDelay(uint32_t framebuffer) {
    uint64_t delay = 0;
    {
        std::lock_guard lock(environmentMutex());
        delay = environment().delayBase;
    }
    // Opens the channel just to look at its path; without one, the base delay stands. A base of
    // 10,000,000 ns becomes 40,000,000 when the path contains "/amd" in upper or lower case.
    if (auto channel = channelOf(framebuffer)) {
        std::string path = channel->path();
        std::transform(path.begin(), path.end(), path.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        if (path.find("/amd") != std::string::npos) delay += kAMDExtraDelay;
    }
    return delay;
}

// Sets the result for every non-null request, including those refused before any transfer. The
// semaphore is taken before the channel is opened, and the channel lock is released before the
// semaphore.
bool FramebufferI2CRequest(uint32_t framebuffer, IOI2CRequest* request) {
    if (!request) return false;
    if (lumora::platform::monitorExchangesEnded()) {
        request->result = kFramebufferI2CTransferFailed;  // the program is quitting: nothing more is sent
        return false;
    }
    auto* queue = I2CRequestQueue(framebuffer);
    queue->semaphore.acquire();
    auto channel = channelOf(framebuffer);
    if (!channel) {
        request->result = kFramebufferI2CNoDevice;
    } else {
        auto lock = channel->lockExchange();
        request->result = perform(*channel, *request);
        // A write-only request keeps the bus a little longer so the monitor can act on it.
        if (request->replyTransactionType == kFramebufferI2CNoTransaction) pause(kWriteHold);
    }
    queue->semaphore.release();
    return channel && request->result == kFramebufferI2CSuccess;
}

bool I2CWrite(uint32_t framebuffer, uint8_t address, const uint8_t* buffer, uint32_t length) {
    IOI2CRequest request{};
    request.sendTransactionType = kFramebufferI2CSimpleTransaction;
    request.sendAddress = address;
    request.sendBuffer = buffer;
    request.sendBytes = length;
    request.replyTransactionType = kFramebufferI2CNoTransaction;
    return FramebufferI2CRequest(framebuffer, &request);
}

// Accepts only get-VCP replies, since the checks below are specific to that frame. The caller's
// buffer is written only when the whole reply is valid.
bool I2CRead(uint32_t framebuffer, uint8_t address, const uint8_t* sendBuffer, uint32_t sendLength,
             uint8_t replySubAddress, uint8_t* replyBuffer, uint32_t replyLength) {
    // The check reads bytes 0-10 of the reply and byte 3 of the request.
    if (!replyBuffer || replyLength < kVCPReplyLength || !sendBuffer || sendLength < 4) return false;
    std::vector<uint8_t> scratch(replyLength, 0);
    auto request = ddcRequest(sendBuffer, sendLength, scratch.data(), replyLength, replySubAddress,
                              DDCDelay(framebuffer));
    // ddcRequest filled in the standard addresses; the caller's address replaces them, with the
    // low bit set for the reply.
    request.sendAddress = address;
    request.replyAddress = address | 1u;
    const bool sent = FramebufferI2CRequest(framebuffer, &request);
    // Byte 4 must echo the requested code, so a late answer about another code is refused. For the
    // last test, a good reply's bytes 3 to 10 XOR to 0x50 ^ 0x6E ^ 0x88 ^ 0x02 = 0xB4, and 0xB4 ^
    // 0x6F ^ 0x51 = 0x8A. The constant therefore fits only reply address 0x6F with sub-address
    // 0x51.
    const bool valid =
        sent && scratch[0] == kDDCWriteAddress && scratch[1] == (kLengthFlag | kGetVCPReplyLength) &&
        scratch[2] == kGetVCPReplyOpcode && scratch[4] == sendBuffer[3] &&
        xorBytes(static_cast<uint8_t>(request.replyAddress ^ replySubAddress), &scratch[3], 8) ==
            kGetVCPReplyCheck;
    reportUnsupported(request);
    if (!valid) return false;
    std::copy(scratch.begin(), scratch.end(), replyBuffer);
    return true;
}

// Reads the first 128-byte EDID block and returns whether its bytes sum to a multiple of 256.
bool EDIDTest(uint32_t framebuffer, uint8_t* edid128OrNull) {
    std::array<uint8_t, 128> block{};
    const uint8_t offset = 0x00;
    IOI2CRequest request{};
    request.sendTransactionType = kFramebufferI2CSimpleTransaction;
    request.sendAddress = kEDIDWriteAddress;
    request.sendBuffer = &offset;
    request.sendBytes = 1;
    // One byte sent plus a simple reply from the same chip makes perform use a single
    // offset-addressed read.
    request.replyTransactionType = kFramebufferI2CSimpleTransaction;
    request.replyAddress = kEDIDReadAddress;
    request.replyBuffer = block.data();
    request.replyBytes = static_cast<uint32_t>(block.size());
    if (!FramebufferI2CRequest(framebuffer, &request)) return false;
    // Copied before the checksum is tested, so a false result can still leave bytes in the
    // caller's buffer. A failed transfer leaves it untouched.
    if (edid128OrNull) std::copy(block.begin(), block.end(), edid128OrNull);
    unsigned sum = 0;
    for (auto byte : block) sum += byte;
    return sum % 256 == 0;
}

bool EDIDRowData(uint32_t framebuffer, uint8_t* edid128) { return edid128 && EDIDTest(framebuffer, edid128); }

// Fetches the capability string piece by piece, with *length as both the running total and the
// offset requested next. Text is appended, so it must already hold a C string. False means a chunk
// failed for good, the program is quitting or the text did not fit; whatever was read before stays
// in the buffer.
bool DDCCapabilitiesRequest(uint32_t framebuffer, char* text, size_t capacity, uint16_t* length) {
    if (!text || capacity == 0 || !length) return false;
    *length = 0;
    const uint64_t delay = DDCDelay(framebuffer);
    std::array<uint8_t, kCapabilityReplyLength> reply{};
    bool fits = true;
    for (int chunk = 0; chunk < kMaxCapabilityChunks; ++chunk) {
        const auto high = static_cast<uint8_t>(*length >> 8);
        const auto low = static_cast<uint8_t>(*length & 0xFF);
        constexpr uint8_t frameLength = kLengthFlag | 3;
        // For offset 0 the frame is 51 83 F3 00 00 4F in hex. The length byte counts the opcode
        // and the two offset bytes.
        const uint8_t send[] = {
            kHostSubAddress,
            frameLength,
            kCapabilitiesRequestOpcode,
            high,
            low,
            requestChecksum({kHostSubAddress, frameLength, kCapabilitiesRequestOpcode, high, low})};
        int count = 0;
        for (int attempt = 1;; ++attempt) {
            auto request = ddcRequest(send, sizeof send, reply.data(), static_cast<uint32_t>(reply.size()),
                                      kHostSubAddress, delay);
            const bool sent = FramebufferI2CRequest(framebuffer, &request);
            // The reply's length also counts the opcode and two offset bytes. A length byte of
            // 0xA3 means 35, so 32 bytes of text, with the checksum in reply[37], the last byte of
            // the buffer.
            count = (reply[1] & 0x7F) - 3;
            // The reply buffer is reused, and the echoed offset keeps a previous chunk from
            // passing as this one. Both limits on count are tested before it serves as an index; a
            // length below 3 would make it negative.
            const bool valid =
                sent && reply[0] == kDDCWriteAddress && reply[2] == kCapabilitiesReplyOpcode &&
                reply[3] == high && reply[4] == low && count >= 0 &&
                static_cast<std::size_t>(count) + 5 < reply.size() &&
                reply[count + 5] == xorBytes(kReplySeed, reply.data(), static_cast<std::size_t>(count) + 5);
            if (valid) break;
            reportUnsupported(request);
            std::printf("No data after %d tries!\n", attempt);
            // Each chunk has its own 30 attempts, and no wait follows the last one.
            if (attempt == kAttempts) {
                std::printf("No data after %d tries! (%" PRIu64 "ns reply-timeout)\n", kAttempts, delay);
                return false;
            }
            if (!pause(kRetryWait)) return false;
        }
        // An empty chunk marks the end of the string.
        if (count == 0) return fits;
        // The append comes first in the condition so that it runs even after an earlier chunk was
        // cut. Reading goes on to the end, and the cut is reported through the return value.
        fits = appendBounded(text, capacity, reinterpret_cast<const char*>(&reply[5]),
                             static_cast<std::size_t>(count)) &&
               fits;
        *length = static_cast<uint16_t>(*length + count);
    }
    return fits;
}

// Copies at most 13 characters, stopping at a newline or NUL, so "PANEL" followed by a newline and
// padding gives "PANEL". With a non-null out and a capacity above 0, the result is always
// terminated, and empty for null input.
const char* EDIDString(const uint8_t* descriptorText, char* out, size_t capacity) {
    if (!out || capacity == 0) return out;
    out[0] = '\0';
    if (!descriptorText) return out;
    char text[14] = {};
    std::size_t n = 0;
    // ASCII only: a byte outside it would not be valid text.
    for (; n < 13 && descriptorText[n] != '\n' && descriptorText[n] != '\0'; ++n) {
        text[n] = descriptorText[n] < 0x80 ? static_cast<char>(descriptorText[n]) : '?';
    }
    appendBounded(out, capacity, text, n);
    return out;
}

bool I2CWriteBusImpl(uint32_t framebuffer, uint8_t address, const uint8_t* buffer, uint32_t length) {
    return I2CWrite(framebuffer, address, buffer, length);
}

bool I2CReadBusImpl(uint32_t framebuffer, uint8_t address, const uint8_t* sendBuffer, uint32_t sendLength,
                    uint8_t replySubAddress, uint8_t* replyBuffer, uint32_t replyLength) {
    return I2CRead(framebuffer, address, sendBuffer, sendLength, replySubAddress, replyBuffer, replyLength);
}

// Returns 0 once the write has succeeded; nothing is read back, so a monitor that ignores the
// value goes unnoticed.
uint32_t SetVCPCommandImpl(uint32_t framebuffer, uint8_t code, uint16_t value) {
    const auto high = static_cast<uint8_t>(value >> 8);
    const auto low = static_cast<uint8_t>(value & 0xFF);
    constexpr uint8_t frameLength = kLengthFlag | 4;
    // Setting code 0x10 to 50 sends 51 84 03 10 00 32 9A in hex, with the value's high byte first.
    const uint8_t send[] = {kHostSubAddress,
                            frameLength,
                            kSetVCPOpcode,
                            code,
                            high,
                            low,
                            requestChecksum({kHostSubAddress, frameLength, kSetVCPOpcode, code, high, low})};
    return I2CWrite(framebuffer, kDDCWriteAddress, send, sizeof send) ? 0 : 0xFFFFFFFF;
}

// Returns 1 on success and 0 on failure, the reverse of the other Impl functions' status. Both
// outputs are 0 after a failure.
uint32_t GetVCPCommandImpl(uint32_t framebuffer, uint8_t code, uint16_t* current, uint16_t* maximum) {
    if (!current || !maximum) return 0;
    *current = 0;
    *maximum = 0;
    constexpr uint8_t frameLength = kLengthFlag | 2;
    // For code 0x10 the frame is 51 82 01 10 AC in hex.
    const uint8_t send[] = {kHostSubAddress, frameLength, kGetVCPOpcode, code,
                            requestChecksum({kHostSubAddress, frameLength, kGetVCPOpcode, code})};
    std::array<uint8_t, kVCPReplyLength> reply{};
    // Only a failed or invalid reply is retried, at most 29 times with 50 ms between attempts, so
    // the waits add up to 1.45 seconds at most. A valid reply saying the code is unsupported ends
    // the loop at once.
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        if (attempt > 1 && !pause(kRetryWait)) return 0;
        // Both values arrive high byte first, the maximum in bytes 6 and 7, the current value in 8
        // and 9: 00 64 00 32 gives 100 and 50.
        if (I2CRead(framebuffer, kDDCWriteAddress, send, sizeof send, kHostSubAddress, reply.data(),
                    static_cast<uint32_t>(reply.size()))) {
            // Result code 0x01: the monitor does not support the code, and its values mean nothing.
            if (reply[3] == lumora::sdk::SiliconDDC::kResultUnsupported) return 0;
            *maximum = static_cast<uint16_t>(reply[6] << 8 | reply[7]);
            *current = static_cast<uint16_t>(reply[8] << 8 | reply[9]);
            return 1;
        }
    }
    return 0;
}

// A string cut for lack of room counts as a failure too, so the caller needs a buffer large enough
// for the whole text.
uint32_t GetCapabilitiesRequestImpl(uint32_t framebuffer, char* text, size_t capacity, uint16_t* length) {
    return DDCCapabilitiesRequest(framebuffer, text, capacity, length) ? 0 : 0xFFFFFFFF;
}

// Appends to name and serial, so both must hold C strings on entry; either may be null to skip it.
// Several descriptors with the same tag are joined in order. An EDID without them still returns 0
// and leaves the strings as they were.
uint32_t GetModelNameAndSNImpl(uint32_t framebuffer, char* name, size_t nameCapacity, char* serial,
                               size_t serialCapacity) {
    std::array<uint8_t, 128> edid{};
    if (!EDIDTest(framebuffer, edid.data())) return 0xFFFFFFFF;
    lumora::platform::forEachEdidTextDescriptor(edid, [&](uint8_t tag, std::span<const uint8_t> bytes) {
        // Holds the 13 characters of a descriptor and a terminator. EDIDString fills it while the
        // length argument is evaluated, before appendBounded reads it.
        char text[14];
        if (tag == lumora::platform::kEdidNameTag && name)
            appendBounded(name, nameCapacity, text, std::strlen(EDIDString(bytes.data(), text, sizeof text)));
        if (tag == lumora::platform::kEdidSerialTag && serial)
            appendBounded(serial, serialCapacity, text,
                          std::strlen(EDIDString(bytes.data(), text, sizeof text)));
    });
    return 0;
}

uint32_t GetEDIDImpl(uint32_t framebuffer, uint8_t* edid128) {
    // EDIDRowData can fill its buffer and still fail on the checksum, so the local block keeps a
    // bad EDID out of the caller's memory.
    std::array<uint8_t, 128> block{};
    if (!edid128 || !EDIDRowData(framebuffer, block.data())) return 0xFFFFFFFF;
    std::copy(block.begin(), block.end(), edid128);
    return 0;
}

void TestFunction(void) {}  // the self-test entry nothing calls

}  // extern "C"
