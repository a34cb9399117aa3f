#pragma once

// The framebuffer I2C layer: a second DDC/CI back end as plain C functions, keyed by a framebuffer
// number. Here a framebuffer is an I2C bus number: framebuffer N is /dev/i2c-N unless the program
// sets another channel source (setFramebufferI2CEnvironment below). Requests to one framebuffer are
// serialised by its semaphore and hold its channel's exchange lock. Every function blocks its caller.
// The registry and window-server half (finding the framebuffer of a display) has nothing to look
// at on Linux and gives its "none" results.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Transaction types of an I2C request.
enum {
    kFramebufferI2CNoTransaction = 0,
    kFramebufferI2CSimpleTransaction = 1,
    kFramebufferI2CDDCciReplyTransaction = 2,
};

// Results of an I2C request.
#define kFramebufferI2CSuccess 0u
#define kFramebufferI2CUnsupportedTransaction 0xE00002E6u  // a transaction type the bus cannot run
#define kFramebufferI2CNoDevice 0xE00002C0u                // no channel behind the framebuffer
#define kFramebufferI2CTransferFailed 0xE00002BCu          // the bus did not acknowledge

// One I2C request: an optional send, then an optional reply read after at least minReplyDelay.
// Addresses are 8-bit bus addresses (the chip address shifted left, the low bit for reads).
typedef struct IOI2CRequest {
    uint32_t sendTransactionType;
    uint32_t replyTransactionType;
    uint32_t sendAddress;
    uint32_t replyAddress;
    uint8_t replySubAddress;
    uint64_t minReplyDelay;  // nanoseconds
    const uint8_t* sendBuffer;
    uint32_t sendBytes;
    uint8_t* replyBuffer;
    uint32_t replyBytes;
    uint32_t result;  // kFramebufferI2CSuccess or one of the codes above
} IOI2CRequest;

typedef struct I2CRequestSemaphore I2CRequestSemaphore;

// Screen number and framebuffer of one display.
typedef struct FramebufferEntry {
    uint32_t screenNumber;
    uint32_t framebuffer;
} FramebufferEntry;

uint32_t IOFramebufferPortFromCGDisplayID(uint32_t displayID, const char* locationPrefix);
// The framebuffer's semaphore, created free on first use; never null.
I2CRequestSemaphore* I2CRequestQueue(uint32_t framebuffer);
bool FramebufferI2CRequest(uint32_t framebuffer, IOI2CRequest* request);
// The wait before a DDC/CI reply is read, in nanoseconds: the environment's delayBase, and 30 ms
// more on an AMD display bus.
uint64_t DDCDelay(uint32_t framebuffer);
bool I2CWrite(uint32_t framebuffer, uint8_t address, const uint8_t* buffer, uint32_t length);
bool I2CRead(uint32_t framebuffer, uint8_t address, const uint8_t* sendBuffer, uint32_t sendLength,
             uint8_t replySubAddress, uint8_t* replyBuffer, uint32_t replyLength);
int SupportedTransactionType(void);
bool EDIDRowData(uint32_t framebuffer, uint8_t* edid128);
bool EDIDTest(uint32_t framebuffer, uint8_t* edid128OrNull);
// Appends the capability string to the C string in text (capacity bytes in all, the terminator
// included) and sets *length to the number of text bytes read. False when the read failed or the
// text did not fit (what fits is kept).
bool DDCCapabilitiesRequest(uint32_t framebuffer, char* text, size_t capacity, uint16_t* length);
// The 13 descriptor bytes as text, cut before the first line feed, into out (capacity bytes, the
// terminator included); returns out.
const char* EDIDString(const uint8_t* descriptorText, char* out, size_t capacity);
const char* getDisplayDeviceLocation(uint32_t displayID);
// Writes up to capacity screen numbers and returns how many it wrote.
uint32_t GetExternalDisplayIDs(uint32_t* screenNumbers, uint32_t capacity);
uint32_t GetFramebuffer(uint32_t index, const uint32_t* screenNumbers, uint32_t count);
bool I2CWriteBusImpl(uint32_t framebuffer, uint8_t address, const uint8_t* buffer, uint32_t length);
bool I2CReadBusImpl(uint32_t framebuffer, uint8_t address, const uint8_t* sendBuffer, uint32_t sendLength,
                    uint8_t replySubAddress, uint8_t* replyBuffer, uint32_t replyLength);
uint32_t SetVCPCommandImpl(uint32_t framebuffer, uint8_t code, uint16_t value);
uint32_t GetVCPCommandImpl(uint32_t framebuffer, uint8_t code, uint16_t* current, uint16_t* maximum);
uint32_t GetCapabilitiesRequestImpl(uint32_t framebuffer, char* text, size_t capacity, uint16_t* length);
void InitAllMonitorFramebufferImpl(FramebufferEntry* entries, uint32_t capacity, uint8_t* count);
void ReleaseAllMonitorFramebufferImpl(const uint32_t* framebuffers, uint32_t count);
// Appends the 0xFC descriptors' text to name and the 0xFF descriptors' text to serial, each bounded
// by its capacity (the terminator included).
uint32_t GetModelNameAndSNImpl(uint32_t framebuffer, char* name, size_t nameCapacity, char* serial,
                               size_t serialCapacity);
uint32_t GetEDIDImpl(uint32_t framebuffer, uint8_t* edid128);
void TestFunction(void);

#ifdef __cplusplus
}  // extern "C"

#include <functional>
#include <memory>
#include <semaphore>

#include "lumora/platform/clock.h"
#include "lumora/platform/i2c_channel.h"

struct I2CRequestSemaphore {
    std::binary_semaphore semaphore{1};
};

namespace lumora::sdk {

// Where the layer finds the channel of a framebuffer, whose clock makes its pauses and how long it
// waits for a reply.
struct FramebufferI2CEnvironment {
    // Null for a framebuffer without a channel. The default opens /dev/i2c-<framebuffer>.
    std::function<std::shared_ptr<platform::I2CChannel>(std::uint32_t framebuffer)> channel;
    platform::Clock* clock = nullptr;  // null: the system clock
    std::uint64_t delayBase = 1;       // nanoseconds waited before every DDC/CI reply read
};

// Replaces the layer's environment for the whole process and returns the previous one.
FramebufferI2CEnvironment setFramebufferI2CEnvironment(FramebufferI2CEnvironment environment);

}  // namespace lumora::sdk
#endif
