// The exported C interface by display number, over the C monitor list and the VCPAPI primitives.
#include "lumora/monitor/monitor_c_api.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

#include "lumora/contract/logger.h"
#include "lumora/contract/product_settings.h"
#include "lumora/monitor/capability_cache.h"
#include "lumora/monitor/display_detection.h"
#include "lumora/monitor/display_listing.h"
#include "lumora/monitor/monitor_answers.h"
#include "lumora/monitor/vcp_api.h"
#include "lumora/platform/display_registry.h"
#include "lumora/platform/paths.h"
#include "monitor_list.h"
#include "simulated_displays.h"

namespace {

// The C interface's clients are programs without a log of their own (the command-line tool): what the
// capability cache warns of (a damaged file kept aside, a file it cannot lock or write) goes to their
// standard error, so that it is not lost unsaid.
class StandardErrorWarnings final : public lumora::sdk::ILogger {
public:
    // The level is fixed: the setter below ignores its argument, so a caller that raises or lowers
    // the level still gets warnings and nothing more detailed.
    lumora::sdk::LoggerLevel miniumLogLevel() const override { return lumora::sdk::LoggerLevel::Warning; }
    void setMiniumLogLevel(lumora::sdk::LoggerLevel) override {}
    // Compares the levels as numbers and prints those at or below Warning, so the filter holds
    // only while LoggerLevel gives more severe levels smaller numbers. An enumerator added out of
    // that order would be printed or dropped wrongly.
    void log(lumora::sdk::LoggerLevel level, const std::string& message) override {
        if (static_cast<int>(level) <= static_cast<int>(lumora::sdk::LoggerLevel::Warning)) {
            std::fprintf(stderr, "%s\n", message.c_str());
        }
    }
    // The middle string is dropped, and the message goes through the two-argument overload so that
    // the level filter exists in one place.
    void log(lumora::sdk::LoggerLevel level, const std::string&, const std::string& message) override {
        log(level, message);
    }
    // Opens no file and still reports success, because output goes to standard error whatever name
    // is given.
    bool initLogFile(const std::string&) override { return true; }
};

namespace vcp = lumora::sdk::vcp;
using lumora::sdk::DeviceStatus;
using lumora::sdk::MonitorData;
using lumora::sdk::MonitorHandle;
using lumora::sdk::MonitorList;
using lumora::sdk::ProductLine;
using lumora::sdk::VCPAPI;

// Runs `request` on the listed monitor with a fresh one-slot handle; false without monitor traffic
// when the text does not parse, the number is not listed or the monitor has no channel, and false
// when a simulated monitor could not save a value the request set.
bool withListedMonitor(
    const char* displayID,
    const std::function<bool(VCPAPI&, const MonitorHandle&, const MonitorData&)>& request) {
    // The text is parsed before the shared list is touched, so a malformed number costs nothing
    // but the parse.
    const auto number = lumora::sdk::parseDisplayNumber(displayID);
    if (!number) {
        return false;
    }
    auto& list = MonitorList::shared();
    // An entry can be listed without a channel. The second test below catches that case, since the
    // handle made further down would otherwise wrap a null platformService.
    const auto monitor = list.find(*number);
    if (!monitor || !monitor->platformService) {
        return false;
    }
    // A new VCPAPI for each request, so the ask-once setting made on it below ends with this
    // request. It runs on the list's clock, as the capability and detection calls further down do.
    VCPAPI api(list.clock());
    // A monitor that has not answered this process yet is asked once before the transport's retries:
    // a command-line request to a silent monitor is told in one request's waits.
    api.askUnknownOnce(true);
    const auto handle = std::make_shared<lumora::sdk::ChannelCell>(monitor->platformService);
    // A value a simulated monitor took but could not save would be lost with the process: a failure.
    const int saveFailures = lumora::sdk::simulatedStateSaveFailures();
    // The order matters: && runs the request first and reads the counter again only afterwards,
    // against the number taken before it. With 2 failures before and 3 after, a request that
    // returned true still ends as false. A request that itself failed skips the comparison.
    return request(api, handle, *monitor) && lumora::sdk::simulatedStateSaveFailures() == saveFailures;
}

// Adapts requests that need only the handle to withListedMonitor, dropping the monitor's data. The
// request runs before this returns, which is why callers can capture their locals by reference.
bool withMonitor(const char* displayID, const std::function<bool(VCPAPI&, const MonitorHandle&)>& request) {
    return withListedMonitor(displayID, [&](VCPAPI& api, const MonitorHandle& handle, const MonitorData&) {
        return request(api, handle);
    });
}

// The common path of the setters: the bool of the write becomes 1 or 0 for the C caller. The value
// is not checked against the monitor's maximum here.
uint32_t setCode(const char* displayID, uint32_t code, uint32_t value) {
    return withMonitor(displayID, [&](VCPAPI& api, const MonitorHandle& handle) {
        return api.writeVCP(handle, code, value);
    });
}

// Reads into locals first: the caller's storage may hold anything, and stays as it was on failure.
bool readInto(VCPAPI& api, const MonitorHandle& handle, uint32_t code, uint32_t* currentValue,
              uint32_t* maxValue) {
    // A failed readVCP may have touched these, which does no harm because they are copied out only
    // after success.
    uint32_t current = 0;
    uint32_t max = 0;
    if (!api.readVCP(handle, code, current, max)) {
        return false;
    }
    *currentValue = current;
    *maxValue = max;
    return true;
}

// The common path of the getters. Both pointers are required and are checked before the monitor is
// looked up, because readInto writes through them unchecked.
uint32_t getCode(const char* displayID, uint32_t code, uint32_t* currentValue, uint32_t* maxValue) {
    if (!currentValue || !maxValue) {
        return 0;
    }
    return withMonitor(displayID, [&](VCPAPI& api, const MonitorHandle& handle) {
        return readInto(api, handle, code, currentValue, maxValue);
    });
}

// One code read whole; `ok` false when the monitor is missing or silent.
struct Reading {
    // Must be tested before the two values are used: the read fills them in place, so after a
    // failure they need not be 0.
    bool ok = false;
    uint32_t current = 0;
    uint32_t max = 0;
};

// Unlike getCode this needs no storage from the caller, so it suits getters that return a single
// bit or reshape the values before handing them out.
Reading readCode(const char* displayID, uint32_t code) {
    Reading bits;
    // The lambda fills current and max of the same object whose ok receives the overall result,
    // which includes the lookup and the save check of withListedMonitor.
    bits.ok = withMonitor(displayID, [&](VCPAPI& api, const MonitorHandle& handle) {
        return api.readVCP(handle, code, bits.current, bits.max);
    });
    return bits;
}

// One bit of 0xFD's current value or maximum; false when the read fails.
bool featureBit(const char* displayID, bool ofMaximum, unsigned bit) {
    const auto bits = readCode(displayID, vcp::kFeatureBits);
    // For example a current value of 0x0900 has bits 8 and 11 set: shifted right by 8 it is 9,
    // whose lowest bit is 1, so bit 8 is true; shifted by 12 it is 0, so bit 12 is false. The bit
    // number must stay below 32, as a wider shift is undefined.
    return bits.ok && (((ofMaximum ? bits.max : bits.current) >> bit) & 1u);
}

// Writes the feature-bits code only after the same code could be read. The read is a gate and
// nothing more: its values are not merged into the write, so the caller's value goes out as given
// and has to carry every bit it wants set.
uint32_t setAfterFeatureRead(const char* displayID, uint32_t value) {
    return withMonitor(displayID, [&](VCPAPI& api, const MonitorHandle& handle) {
        uint32_t current = 0;
        uint32_t max = 0;
        // The && keeps the write from being sent when the read fails.
        return api.readVCP(handle, vcp::kFeatureBits, current, max) &&
               api.writeVCP(handle, vcp::kFeatureBits, value);
    });
}

// Every array EnumMonitorsData handed out, with its length, so FreeMonitorData never frees past one
// nor frees what it did not allocate.
std::mutex& allocationMutex() {
    // Created on first use, which C++ makes thread-safe, so no initialisation order between static
    // objects is involved.
    static std::mutex mutex;
    return mutex;
}
// Keyed by the array's address, with the number of elements as the value. EnumMonitorsData adds an
// entry and FreeMonitorData removes it; both hold allocationMutex while they touch the map.
std::map<void*, std::size_t>& allocations() {
    static std::map<void*, std::size_t> arrays;
    return arrays;
}

// A text into a caller's buffer, NUL-terminated and cut to bufferSize - 1 bytes; *length (when not
// NULL) receives its whole length.
void copyText(const std::string& text, char* buffer, uint32_t bufferSize, uint32_t* length) {
    // The length is given even without a buffer, so a caller can pass NULL first, then allocate
    // the length plus one byte for the terminator, which is not counted.
    if (length) {
        *length = static_cast<uint32_t>(text.size());
    }
    if (buffer && bufferSize > 0) {
        // The bufferSize > 0 test above keeps bufferSize - 1 from wrapping round to a huge
        // unsigned number. With a text of 10 bytes and a buffer of 8, 7 bytes are copied, the NUL
        // goes to index 7 and the length still says 10.
        const std::size_t copied = std::min<std::size_t>(text.size(), bufferSize - 1);
        std::memcpy(buffer, text.data(), copied);
        buffer[copied] = '\0';
    }
}

}  // namespace

extern "C" {

// Rebuilds the shared list on each call. EnumMonitorsData rebuilds it again for itself, so the two
// calls can see different lists if a display comes or goes between them.
uint32_t EnumMonitorsCount(void) { return static_cast<uint32_t>(MonitorList::shared().rebuild().size()); }

// Here 0 means the array was delivered and 1 that there is none (no monitors, or no memory), the
// reverse of the setters and getters below. The list is rebuilt before the pointer is checked, so
// a call with NULL refreshes it too and returns 0.
uint32_t EnumMonitorsData(void** out) {
    const auto monitors = MonitorList::shared().rebuild();
    if (!out) {
        return 0;
    }
    if (monitors.empty()) {
        *out = nullptr;
        return 1;
    }
    // Plain malloc, and strdup for the texts, because FreeMonitorData releases them with
    // std::free; new or a std::string's own buffer would not match that.
    auto* array = static_cast<CMonitorData*>(std::malloc(sizeof(CMonitorData) * monitors.size()));
    if (!array) {
        *out = nullptr;
        return 1;
    }
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const auto& monitor = monitors[i];
        // The copies are needed because the temporary string ends with this statement and the
        // monitors vector with this function, while the caller keeps the array.
        array[i].DisplayID = strdup(std::to_string(monitor.displayID).c_str());
        // The fallback text is duplicated as well, so that FreeMonitorData can free each pointer
        // without knowing where its text came from.
        array[i].Name = strdup(monitor.name ? monitor.name->c_str() : "Unknown Monitor");
        array[i].SerialNumber =
            strdup(monitor.serialNumber ? monitor.serialNumber->c_str() : "Unknown Serial");
    }
    {
        // Recorded before the pointer is handed out, so an array the caller can see is already one
        // that FreeMonitorData recognises.
        std::lock_guard lock(allocationMutex());
        allocations()[array] = monitors.size();
    }
    *out = array;
    return 0;
}

// Gives 1 only when the text parses and rebuildWith succeeds for that number; a text that does not
// parse leaves the list alone.
uint32_t EnumMonitorWithID(const char* displayID) {
    const auto number = lumora::sdk::parseDisplayNumber(displayID);
    return number && MonitorList::shared().rebuildWith(*number) ? 1 : 0;
}

// Frees only what EnumMonitorsData recorded. An unknown pointer, or the same array given a second
// time, finds no entry and is ignored.
void FreeMonitorData(void* data, int32_t count) {
    if (!data) {
        return;
    }
    std::size_t length = 0;
    {
        // Lookup and removal share one lock, so of two threads freeing the same array only one
        // finds it. The entry must also go before the memory does: once freed, the address can be
        // reused by another EnumMonitorsData call, whose new entry a late erase would remove.
        std::lock_guard lock(allocationMutex());
        const auto found = allocations().find(data);
        if (found == allocations().end()) {
            return;
        }
        // Copied out first, because erasing the entry invalidates the iterator.
        length = found->second;
        allocations().erase(found);
    }
    auto* array = static_cast<CMonitorData*>(data);
    // A negative count is outside the contract; the array's own length is known, so all of it goes.
    const std::size_t elements =
        count < 0 ? length : std::min<std::size_t>(static_cast<std::size_t>(count), length);
    // For an array of 3, a count of 5 is held to 3 and a count of -1 also gives 3. The cast to
    // size_t is reached only by counts of 0 or more, since a negative one would turn into a huge
    // number.
    for (std::size_t i = 0; i < elements; ++i) {
        std::free(array[i].DisplayID);
        std::free(array[i].Name);
        std::free(array[i].SerialNumber);
    }
    // The array block itself goes whatever the count was.
    std::free(array);
}

// Passes a code chosen by the caller, where the named setters below each fix their own. Returns 1
// when the write succeeded, otherwise 0.
uint32_t SetVCP(const char* displayID, uint32_t dwVCPCode, uint32_t dwNewValue) {
    return setCode(displayID, dwVCPCode, dwNewValue);
}

// Returns only 1 or 0, so an unsupported code and a silent monitor look the same; GetVCPResult
// tells them apart.
uint32_t GetVCP(const char* displayID, uint32_t dwVCPCode, uint32_t* currentValue, uint32_t* maxValue) {
    return getCode(displayID, dwVCPCode, currentValue, maxValue);
}

// The result starts as NoAnswer and changes only if the request runs. NULL storage, a number that
// does not parse, an unlisted monitor and one without a channel therefore all come back as
// CVCPNoAnswer.
uint32_t GetVCPResult(const char* displayID, uint32_t dwVCPCode, uint32_t* currentValue, uint32_t* maxValue) {
    auto result = lumora::sdk::SiliconDDC::VCPReadResult::NoAnswer;
    if (currentValue && maxValue) {
        // The outcome leaves the lambda through the captured result, because a request can return
        // only a bool. That bool, and with it withMonitor's own return value, is not used here.
        withMonitor(displayID, [&](VCPAPI& api, const MonitorHandle& handle) {
            uint32_t current = 0;
            uint32_t max = 0;
            result = api.readVCPResult(handle, dwVCPCode, current, max);
            // The caller's storage is written only for a real reading, so it stays as it was for
            // an unsupported code or no answer.
            if (result == lumora::sdk::SiliconDDC::VCPReadResult::Read) {
                *currentValue = current;
                *maxValue = max;
            }
            return true;
        });
    }
    // Each enumerator is named and there is no default, so a compiler with switch warnings on
    // points here when VCPReadResult gains a value.
    switch (result) {
        case lumora::sdk::SiliconDDC::VCPReadResult::Read:
            return CVCPRead;
        case lumora::sdk::SiliconDDC::VCPReadResult::Unsupported:
            return CVCPUnsupported;
        case lumora::sdk::SiliconDDC::VCPReadResult::NoAnswer:
            break;
    }
    return CVCPNoAnswer;
}

// The plain setters from here on differ only in the code they pass. They send the value as given
// and return 1 or 0 from setCode.
uint32_t SetBrightness(const char* displayID, uint32_t dwNewValue) {
    return setCode(displayID, vcp::kBrightness, dwNewValue);
}
uint32_t SetContrast(const char* displayID, uint32_t dwNewValue) {
    return setCode(displayID, vcp::kContrast, dwNewValue);
}
uint32_t SetColorPreset(const char* displayID, uint32_t dwNewValue) {
    return setCode(displayID, vcp::kColorPreset, dwNewValue);
}
uint32_t SetRed(const char* displayID, uint32_t dwNewValue) {
    return setCode(displayID, vcp::kRed, dwNewValue);
}
uint32_t SetGreen(const char* displayID, uint32_t dwNewValue) {
    return setCode(displayID, vcp::kGreen, dwNewValue);
}
uint32_t SetBlue(const char* displayID, uint32_t dwNewValue) {
    return setCode(displayID, vcp::kBlue, dwNewValue);
}
uint32_t SetRedOffset(const char* displayID, uint32_t dwNewValue) {
    return setCode(displayID, vcp::kBlackLevelRed, dwNewValue);
}
uint32_t SetGreenOffset(const char* displayID, uint32_t dwNewValue) {
    return setCode(displayID, vcp::kBlackLevelGreen, dwNewValue);
}
uint32_t SetBlueOffset(const char* displayID, uint32_t dwNewValue) {
    return setCode(displayID, vcp::kBlackLevelBlue, dwNewValue);
}
uint32_t SetGamma(const char* displayID, uint32_t dwNewValue) {
    return setCode(displayID, vcp::kGamma, dwNewValue);
}
uint32_t SetSaturation(const char* displayID, uint32_t dwNewValue) {
    return setCode(displayID, vcp::kSaturation, dwNewValue);
}
uint32_t SetHue(const char* displayID, uint32_t dwNewValue) {
    return setCode(displayID, vcp::kHue, dwNewValue);
}
uint32_t SetOD(const char* displayID, uint32_t dwNewValue) {
    return setCode(displayID, vcp::kOD, dwNewValue);
}
uint32_t SetPowerSaving(const char* displayID, uint32_t dwNewValue) {
    return setCode(displayID, vcp::kPowerSaving, dwNewValue);
}
uint32_t SetScreenSaver0xE2(const char* displayID, uint32_t dwNewValue) {
    return setCode(displayID, vcp::kScreenSaverE2, dwNewValue);
}
// Writes the same code as SetVelmorPreset, so the two replace each other's value. This one sends
// the number untranslated and leaves DeviceStatus::Series alone.
uint32_t SetCrosshair(const char* displayID, uint32_t dwNewValue) {
    return setCode(displayID, vcp::kVelmorPictureMode, dwNewValue);
}
uint32_t SetInputRange(const char* displayID, uint32_t dwNewValue) {
    return setCode(displayID, vcp::kInputRange, dwNewValue);
}
// The hexel timer and the input range are one code on the lines that have either.
uint32_t SetHexelTimer(const char* displayID, uint32_t dwNewValue) {
    return setCode(displayID, vcp::kInputRange, dwNewValue);
}
uint32_t SetUmbrex(const char* displayID, uint32_t dwNewValue) {
    return setCode(displayID, vcp::kUmbrex, dwNewValue);
}
// Same code as SetUmbrex, so whichever is called last decides the value; the two matching getters
// likewise read one and the same value.
uint32_t SetDynamicDimming(const char* displayID, uint32_t dwNewValue) {
    return setCode(displayID, vcp::kUmbrex, dwNewValue);
}
uint32_t SetBlueLightFilter(const char* displayID, uint32_t dwNewValue) {
    return setCode(displayID, vcp::kBlueLightFilter, dwNewValue);
}
uint32_t SetDisplayAlignment(const char* displayID, uint32_t dwNewValue) {
    return setCode(displayID, vcp::kDisplayAlignment, dwNewValue);
}
uint32_t SetHexelPosition(const char* displayID, uint32_t dwNewValue) {
    return setCode(displayID, vcp::kHexelPosition, dwNewValue);
}
uint32_t SetFPSCounter(const char* displayID, uint32_t dwNewValue) {
    return setCode(displayID, vcp::kFPSCounter, dwNewValue);
}
uint32_t SetProximitySensor(const char* displayID, uint32_t dwNewValue) {
    return setCode(displayID, vcp::kProximitySensor, dwNewValue);
}
uint32_t SetScreenSaver0xF9(const char* displayID, uint32_t dwNewValue) {
    return setCode(displayID, vcp::kScreenSaverF9, dwNewValue);
}

// Uses VCPAPI's own SetDNLR in place of a plain code write, while GetDNLR below takes its answer
// from the feature-bits code.
uint32_t SetDNLR(const char* displayID, uint32_t dwNewValue) {
    return withMonitor(
        displayID, [&](VCPAPI& api, const MonitorHandle& handle) { return api.SetDNLR(handle, dwNewValue); });
}

// This and the next two setters do exactly the same: they write the whole feature-bits code. Which
// feature changes is decided by the bits in the caller's value; the matching status getters look
// at bits 8, 11 and 12.
uint32_t SetUniformity(const char* displayID, uint32_t dwNewValue) {
    return setAfterFeatureRead(displayID, dwNewValue);
}
uint32_t SetAmbientEffectBrightness(const char* displayID, uint32_t dwNewValue) {
    return setAfterFeatureRead(displayID, dwNewValue);
}
uint32_t SetAmbientEffectColorTemp(const char* displayID, uint32_t dwNewValue) {
    return setAfterFeatureRead(displayID, dwNewValue);
}

uint32_t SetDisplayMode(const char* displayID, uint32_t dwNewValue) {
    return withMonitor(displayID, [&](VCPAPI& api, const MonitorHandle& handle) {
        // Series is shared by the whole process. It is set inside the request, so an unknown
        // display leaves it alone, but before the write, so a failed write still leaves it at
        // Gaming.
        DeviceStatus::Series.store(ProductLine::Gaming);
        return api.writeVCP(handle, vcp::kPictureMode, dwNewValue);
    });
}

uint32_t SetVelmorPreset(const char* displayID, uint32_t dwNewValue) {
    return withMonitor(displayID, [&](VCPAPI& api, const MonitorHandle& handle) {
        DeviceStatus::Series.store(ProductLine::Velmor);
        // The preset number is translated first. One without a translation gives an empty
        // optional, and the && then returns false with nothing written, though Series has already
        // changed to Velmor.
        const auto value = lumora::sdk::velmorPictureModeValue(dwNewValue);
        return value && api.writeVCP(handle, vcp::kVelmorPictureMode, *value);
    });
}

// The one setter without a value argument: it writes a fixed 1 to the reset code.
uint32_t ResetModeDefault(const char* displayID) { return setCode(displayID, vcp::kReset, 1); }

// The plain getters from here on differ only in the code. On failure, or with either pointer NULL,
// they return 0 and leave the caller's storage unchanged.
uint32_t GetBrightness(const char* displayID, uint32_t* currentValue, uint32_t* maxValue) {
    return getCode(displayID, vcp::kBrightness, currentValue, maxValue);
}
uint32_t GetContrast(const char* displayID, uint32_t* currentValue, uint32_t* maxValue) {
    return getCode(displayID, vcp::kContrast, currentValue, maxValue);
}
uint32_t GetColorPreset(const char* displayID, uint32_t* currentValue, uint32_t* maxValue) {
    return getCode(displayID, vcp::kColorPreset, currentValue, maxValue);
}
uint32_t GetRed(const char* displayID, uint32_t* currentValue, uint32_t* maxValue) {
    return getCode(displayID, vcp::kRed, currentValue, maxValue);
}
uint32_t GetGreen(const char* displayID, uint32_t* currentValue, uint32_t* maxValue) {
    return getCode(displayID, vcp::kGreen, currentValue, maxValue);
}
uint32_t GetBlue(const char* displayID, uint32_t* currentValue, uint32_t* maxValue) {
    return getCode(displayID, vcp::kBlue, currentValue, maxValue);
}
uint32_t GetRedOffset(const char* displayID, uint32_t* currentValue, uint32_t* maxValue) {
    return getCode(displayID, vcp::kBlackLevelRed, currentValue, maxValue);
}
uint32_t GetGreenOffset(const char* displayID, uint32_t* currentValue, uint32_t* maxValue) {
    return getCode(displayID, vcp::kBlackLevelGreen, currentValue, maxValue);
}
uint32_t GetBlueOffset(const char* displayID, uint32_t* currentValue, uint32_t* maxValue) {
    return getCode(displayID, vcp::kBlackLevelBlue, currentValue, maxValue);
}
uint32_t GetGamma(const char* displayID, uint32_t* currentValue, uint32_t* maxValue) {
    return getCode(displayID, vcp::kGamma, currentValue, maxValue);
}
uint32_t GetSaturation(const char* displayID, uint32_t* currentValue, uint32_t* maxValue) {
    return getCode(displayID, vcp::kSaturation, currentValue, maxValue);
}
uint32_t GetOrientation(const char* displayID, uint32_t* currentValue, uint32_t* maxValue) {
    return getCode(displayID, vcp::kOrientation, currentValue, maxValue);
}
uint32_t GetOD(const char* displayID, uint32_t* currentValue, uint32_t* maxValue) {
    return getCode(displayID, vcp::kOD, currentValue, maxValue);
}
uint32_t GetPowerSaving(const char* displayID, uint32_t* currentValue, uint32_t* maxValue) {
    return getCode(displayID, vcp::kPowerSaving, currentValue, maxValue);
}
uint32_t GetScreenSaver0xE2(const char* displayID, uint32_t* currentValue, uint32_t* maxValue) {
    return getCode(displayID, vcp::kScreenSaverE2, currentValue, maxValue);
}
uint32_t GetInputRange(const char* displayID, uint32_t* currentValue, uint32_t* maxValue) {
    return getCode(displayID, vcp::kInputRange, currentValue, maxValue);
}
uint32_t GetUmbrex(const char* displayID, uint32_t* currentValue, uint32_t* maxValue) {
    return getCode(displayID, vcp::kUmbrex, currentValue, maxValue);
}
uint32_t GetDynamicDimmingStatus(const char* displayID, uint32_t* currentValue, uint32_t* maxValue) {
    return getCode(displayID, vcp::kUmbrex, currentValue, maxValue);
}
uint32_t GetBlueLightFilter(const char* displayID, uint32_t* currentValue, uint32_t* maxValue) {
    return getCode(displayID, vcp::kBlueLightFilter, currentValue, maxValue);
}
uint32_t GetProximitySensor(const char* displayID, uint32_t* currentValue, uint32_t* maxValue) {
    return getCode(displayID, vcp::kProximitySensor, currentValue, maxValue);
}
uint32_t GetScreenSaver0xF9(const char* displayID, uint32_t* currentValue, uint32_t* maxValue) {
    return getCode(displayID, vcp::kScreenSaverF9, currentValue, maxValue);
}

// A maximum of 0 is reported as 100, so a client can divide by the maximum to scale the hue.
uint32_t GetHue(const char* displayID, uint32_t* currentValue, uint32_t* maxValue) {
    // Checked here although getCode checks too, because the maximum is dereferenced below whether
    // or not getCode succeeded.
    if (!currentValue || !maxValue) {
        return 0;
    }
    const uint32_t ok = getCode(displayID, vcp::kHue, currentValue, maxValue);
    if (*maxValue == 0) {
        *maxValue = 100;
    }
    return ok;
}

uint32_t GetDNLR(const char* displayID, uint32_t* currentValue, uint32_t* maxValue) {
    if (!currentValue || !maxValue) {
        return 0;
    }
    // Only bit 1 is kept and it is not shifted down, so the outputs are 0 or 2, not 0 or 1: a
    // current value of 0x0103 gives 2. On failure both outputs become 0, where the plain getters
    // leave them unchanged.
    const auto bits = readCode(displayID, vcp::kFeatureBits);
    *currentValue = bits.ok ? (bits.current & 2u) : 0;
    *maxValue = bits.ok ? (bits.max & 2u) : 0;
    return bits.ok;
}

// The picture-mode getters record their product line once the monitor is found, then read.
static uint32_t readPictureMode(const char* displayID, ProductLine line, std::uint8_t code,
                                uint32_t* currentValue, uint32_t* maxValue) {
    // Needed before the request, since readInto writes through both pointers unchecked; it also
    // keeps a call with NULL from changing Series.
    if (!currentValue || !maxValue) {
        return 0;
    }
    return withMonitor(displayID, [&](VCPAPI& api, const MonitorHandle& handle) {
        // Stored before the read, so it stays changed even when the monitor then gives no value.
        DeviceStatus::Series.store(line);
        return readInto(api, handle, code, currentValue, maxValue);
    });
}

uint32_t GetDisplayMode(const char* displayID, uint32_t* currentValue, uint32_t* maxValue) {
    return readPictureMode(displayID, ProductLine::Gaming, vcp::kPictureMode, currentValue, maxValue);
}

uint32_t GetVelmorPreset(const char* displayID, uint32_t* currentValue, uint32_t* maxValue) {
    return readPictureMode(displayID, ProductLine::Velmor, vcp::kVelmorPictureMode, currentValue, maxValue);
}

uint32_t GetFWVersion(const char* displayID, uint32_t* fwVersion, uint32_t* panelID) {
    // The version comes from the maximum and the panel from the low byte of the current value: a
    // current value of 0x1234 gives panel 0x34. Either pointer may be NULL and the other is still
    // filled, with 0 after a failed read, but the result is 1 only when both were given.
    const auto bits = readCode(displayID, vcp::kFirmware);
    if (fwVersion) {
        *fwVersion = bits.ok ? bits.max : 0;
    }
    if (panelID) {
        *panelID = bits.ok ? (bits.current & 0xFF) : 0;
    }
    return bits.ok && fwVersion && panelID;
}

// The current value's bit says whether the feature is on; the same bit of the maximum, read by the
// next function, says whether the monitor has it.
bool GetUniformityStatus(const char* displayID) { return featureBit(displayID, false, 8); }

bool GetUniformitySupportStatus(const char* displayID) { return featureBit(displayID, true, 8); }

bool GetAmbientEffectBrightnessStatus(const char* displayID) { return featureBit(displayID, false, 11); }

bool GetAmbientEffectColorTempStatus(const char* displayID) { return featureBit(displayID, false, 12); }

bool GetDynamicDimmingSupportStatus(const char* displayID) {
    const auto bits = readCode(displayID, vcp::kUmbrex);
    // A value of 254 in either place means no support, so a current value of 3 with a maximum of
    // 254 gives false. A failed read gives false too, so false alone does not prove that the
    // monitor answered.
    return bits.ok && bits.current != 254 && bits.max != 254;
}

bool GetKAVOMonitorSupport(const char* displayID) {
    const auto bits = readCode(displayID, vcp::kMonitorSupport);
    // The reply is matched against the series codes in the product settings, so which monitors
    // count as supported is decided there and not in this function.
    return bits.ok && lumora::sdk::productSettings().isMonitorSeriesCode(bits.current);
}

// Passes no place for the whole flag, so a string the monitor delivered only in part returns 1
// here just like a complete one.
uint32_t GetCapabilitiesText(const char* displayID, char* buffer, uint32_t bufferSize, uint32_t* length) {
    return GetCapabilitiesTextWhole(displayID, buffer, bufferSize, length, nullptr);
}

uint32_t GetCapabilitiesTextWhole(const char* displayID, char* buffer, uint32_t bufferSize, uint32_t* length,
                                  uint32_t* whole) {
    // Text and cut live outside the request because it can hand back only a bool. Cut stays false
    // when the stored string is used, since only the lambda that reads from the monitor sets it.
    std::string text;
    bool cut = false;
    StandardErrorWarnings warnings;
    // As the application does: the stored string of this model and firmware, the monitor only on a miss.
    const bool ok = withListedMonitor(
        displayID, [&](VCPAPI& api, const MonitorHandle& handle, const MonitorData& monitor) {
            // The firmware read that keys the cache also tells a monitor that does not answer: then the
            // string's many chunks are not asked for at all.
            uint32_t panel = 0;
            // Same layout as in GetFWVersion: the current value is the panel and the maximum is
            // the version.
            uint32_t version = 0;
            const auto firmware = api.readVCPResult(handle, vcp::kFirmware, panel, version);
            // Only silence ends the request. A monitor that answers that it does not support the
            // firmware code is still asked for its string, under version "0".
            if (firmware == lumora::sdk::SiliconDDC::VCPReadResult::NoAnswer) {
                return false;
            }
            // A version that reads as 0 is treated like one that could not be read; both use the
            // text "0" below.
            const bool versionRead = firmware == lumora::sdk::SiliconDDC::VCPReadResult::Read && version != 0;
            text = lumora::sdk::CapabilityCache::capabilities(
                lumora::platform::Paths::dataFolder(), monitor.name.value_or(std::string()),
                monitor.serialNumber.value_or(std::string()),
                [&] { return versionRead ? std::to_string(version) : std::string("0"); },
                [&] {
                    auto read = api.readTrimmedCapabilityText(handle);
                    // The cache call returns only the text, so whether the read was complete has
                    // to be noted here, before the result is passed on.
                    cut = !read.whole;
                    return read;
                },
                &warnings, MonitorList::shared().clock());
            // True even when the text came back empty; the caller then gets 1 with a length of 0
            // and a whole flag of 0.
            return true;
        });
    // On failure none of the caller's outputs is written, neither the buffer nor the length nor
    // the flag.
    if (!ok) {
        return 0;
    }
    // A buffer that is too small does not affect the whole flag, which speaks only of the
    // monitor's string. The caller sees that cut by a length equal to or above bufferSize.
    copyText(text, buffer, bufferSize, length);
    if (whole) {
        *whole = cut || text.empty() ? 0 : 1;
    }
    return 1;
}

uint32_t UseSimulatedDisplays(const char* definitionPath) {
    // NULL is turned into an empty string first, because building a std::string from a null
    // pointer is undefined.
    return lumora::sdk::useSimulatedDisplays(definitionPath ? std::string(definitionPath) : std::string())
               ? 1
               : 0;
}

uint32_t DetectDisplaysText(char* buffer, uint32_t bufferSize, uint32_t* length) {
    // What this process already learned of a monitor is not asked again.
    const auto displays = lumora::sdk::detectDisplays(*lumora::platform::displayRegistry(),
                                                      MonitorList::shared().clock(), lumora::sdk::knownToThisProcess);
    // The report is built from all the displays found, but the return value counts only the
    // reachable ones: with three found and two reachable it is 2. A return of 0 can therefore
    // still come with a report worth showing.
    const std::string text = lumora::sdk::detectionReport(displays);
    copyText(text, buffer, bufferSize, length);
    return static_cast<uint32_t>(std::count_if(displays.begin(), displays.end(), [](const auto& display) {
        return display.reach == lumora::sdk::DisplayReach::reachable;
    }));
}

uint32_t DetectDisplayText(const char* displayID, char* buffer, uint32_t bufferSize, uint32_t* length) {
    const auto id = lumora::sdk::parseDisplayNumber(displayID);
    // A number that does not parse skips detection and leaves an empty list. The report is still
    // made from that list and copied, so the caller's buffer and length are filled in this case
    // too.
    const auto displays =
        id ? lumora::sdk::detectDisplays(*lumora::platform::displayRegistry(), MonitorList::shared().clock(),
                                         lumora::sdk::knownToThisProcess, *id)
           : std::vector<lumora::sdk::DetectedDisplay>{};
    copyText(lumora::sdk::detectionReport(displays), buffer, bufferSize, length);
    // The size test comes first because front() on an empty vector is undefined; && stops before
    // it. The result is 1 only for exactly one display that is also reachable.
    return displays.size() == 1 && displays.front().reach == lumora::sdk::DisplayReach::reachable ? 1 : 0;
}

}  // extern "C"
