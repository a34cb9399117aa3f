#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lumora::platform {

class DispatchQueue;
class I2CChannel;

struct DisplayBounds {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const DisplayBounds&, const DisplayBounds&) = default;
    // Half-open: a point on the edge two displays share belongs to the one right of it or below it.
    bool contains(double px, double py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

// The facts of a display's information dictionary that display binding reads. A missing number is
// nothing; a missing text is empty.
struct DisplayInformation {
    std::optional<std::int64_t> yearOfManufacture;    // "DisplayYearManufacture"
    std::optional<std::int64_t> weekOfManufacture;    // "DisplayWeekManufacture"
    std::optional<std::int64_t> vendorID;             // "DisplayVendorID"
    std::optional<std::int64_t> productID;            // "DisplayProductID"
    std::optional<std::int64_t> verticalImageSize;    // "DisplayVerticalImageSize", millimetres
    std::optional<std::int64_t> horizontalImageSize;  // "DisplayHorizontalImageSize", millimetres
    std::optional<std::int64_t> serialNumber;         // "DisplaySerialNumber"
    std::string displayLocation;                      // "IODisplayLocation"
    // "DisplayProductName": locale identifier and name, in the dictionary's order; empty when absent.
    std::vector<std::pair<std::string, std::string>> productNames;
};

// One online display as the display services report it.
struct OnlineDisplay {
    std::uint32_t displayId = 0;
    std::optional<std::uint32_t> vendorNumber;
    std::optional<std::uint32_t> modelNumber;
    std::optional<std::uint32_t> serialNumber;
    std::optional<DisplayInformation> information;  // nothing: the display has no information dictionary
    std::optional<std::uint32_t> mirrorOf;          // the display this one mirrors
    DisplayBounds bounds;
    bool builtIn = false;
    // The listing's own texts: the name and the serial number as text, and the vendor and product ids
    // as lower-case hexadecimal without prefix.
    std::string listingName;
    std::string listingSerial;
    std::string listingVendorId;
    std::string listingProductId;
    // The EDID the system itself offers for the display (the kernel's copy), empty when it offers none:
    // then only the monitor's own EDID memory, over its channel, tells what it is.
    std::vector<std::uint8_t> edid;
    // The connection the display is on, as its registry record's ioDisplayLocation names it; known also
    // when the display has no EDID (and so no information dictionary).
    std::string connection;
    // False where a desktop tells its arrangement and shows no screen of this display (no EDID or name
    // matched it): `bounds` is then a place of the registry's own beside the desktop's screens.
    bool onDesktop = true;
};

// One registry record: a display connection (framebuffer) with its I2C channel when it has one.
struct RegistryRecord {
    std::string edidUUID;
    std::string manufacturerID;
    std::string productName;
    std::int64_t serialNumber = 0;
    std::string alphanumericSerialNumber;
    std::string location;           // "External" for a channel the suite may use, else e.g. "Embedded"
    std::string ioDisplayLocation;  // the connection's path; the display's "IODisplayLocation" names it
    std::string transportUpstream;
    std::string transportDownstream;
    std::shared_ptr<I2CChannel> service;  // set only for an "External" connection with a channel
    int serviceLocation = 0;              // 1-based ordinal of the connection in registry order
    // Why a connection has no channel, for telling the user: the bus device the connection's DDC link
    // names ("/dev/i2c-5", empty when it names none) and the errno of opening it (0 when it opened or
    // was not tried).
    std::string busDevice;
    int busOpenError = 0;
};

// The online displays, the registry records and the listing as one reading of the system saw them.
struct RegistrySnapshot {
    std::vector<OnlineDisplay> online;
    std::vector<RegistryRecord> records;
    std::string listing;  // profilerListing()'s form
};

// The displays of this machine and their registry records. Implementations are thread-safe; every
// call blocks the caller while it reads the system.
class DisplayRegistry {
public:
    virtual ~DisplayRegistry() = default;

    // All three from one reading of the system, so a scan that needs them together reads it once. The
    // base asks the three calls below in turn.
    virtual RegistrySnapshot snapshot();
    // A snapshot for a caller that wants the one display `displayId`: that display and its record are
    // whole, the others may lack their EDID facts and channels. The base gives the whole snapshot.
    virtual RegistrySnapshot snapshotOf(std::uint32_t displayId);

    virtual std::vector<OnlineDisplay> onlineDisplays() = 0;
    // In registry order, each with its 1-based serviceLocation.
    virtual std::vector<RegistryRecord> registryRecords() = 0;
    // The display listing in the system profiler's JSON form:
    // {"SPDisplaysDataType":[{"spdisplays_ndrvs":[{"_name":…,"_spdisplays_displayID":"<hex>",…}]}]}
    virtual std::string profilerListing();
    // Calls `changed` on `queue` after the desktop's screens changed (plugged, unplugged, moved), as
    // far as this registry can tell; false when it cannot, so the caller watches the screens itself.
    virtual bool setScreenChangeCallback(std::shared_ptr<DispatchQueue> queue, std::function<void()> changed);
};

// The profiler-form listing of the given displays (the form profilerListing() returns).
std::string profilerListingOf(const std::vector<OnlineDisplay>& displays);

// The process's registry: the real one of this machine unless one was set (simulated mode, tests).
std::shared_ptr<DisplayRegistry> displayRegistry();
void setDisplayRegistry(std::shared_ptr<DisplayRegistry> registry);

}  // namespace lumora::platform
