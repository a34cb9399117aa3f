/*
 * Ties the machine's displays to colord's devices and makes a chosen ICC file a display's default
 * profile. A display number is turned into EDID bytes and a connector name through sysfs, then
 * into a colord object path, which the caller hands back as the uuid to read the device's factory
 * profile or to set another. Client does the D-Bus work over one lazily opened system bus
 * connection, shared under one mutex. colord's own refusals are kept apart from colord not
 * answering: the first lead to another lookup or a plain failure, the second ends a lookup early
 * and is logged once.
 */
#include "lumora/platform/linux/colord_color_profiles.h"

#include <fcntl.h>
#include <sdbus-c++/sdbus-c++.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>

#include "lumora/platform/edid_facts.h"
#include "lumora/platform/linux/drm_display_registry.h"

namespace lumora::platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* kService = "org.freedesktop.ColorManager";
constexpr const char* kManagerPath = "/org/freedesktop/ColorManager";
constexpr const char* kManagerInterface = "org.freedesktop.ColorManager";
constexpr const char* kDeviceInterface = "org.freedesktop.ColorManager.Device";
constexpr const char* kProfileInterface = "org.freedesktop.ColorManager.Profile";
// The closing slash matters: isDevicePath() takes what follows as the device's single path
// element.
constexpr const char* kDevicePathPrefix = "/org/freedesktop/ColorManager/devices/";
// Matched as a prefix of D-Bus error names. An error that carries it came from colord itself, so
// colord is running.
constexpr const char* kColordErrorPrefix = "org.freedesktop.ColorManager";
// The device metadata the desktop's colour plug-ins register a display under.
constexpr const char* kEdidMd5Key = "OutputEdidMd5";
constexpr const char* kConnectorKey = "XRANDR_name";
// The metadata colord gives the profile it made from a display's EDID: its factory profile here.
constexpr const char* kDataSourceKey = "DATA_source";
constexpr const char* kEdidDataSource = "edid";
// Our own devices and profiles are named so, apart from the desktop's "xrandr-…" and "icc-…".
constexpr const char* kOwnIdPrefix = "lumora-";
// Our profiles outlive the connection that made them (colord takes "temp" ones away with it), so the
// chosen image mode stays the display's after the program ends; going back to a profile not ours
// takes them away again.
constexpr const char* kOwnProfileScope = "normal";
// Applies to each method call by itself, so an operation made of several calls can wait longer in
// all. Property reads do not pass it.
constexpr auto kCallTimeout = std::chrono::seconds(10);
// Display profiles are a few kilobytes; a larger file is not one of ours.
constexpr off_t kMaxProfileSize = 4 * 1024 * 1024;
constexpr std::size_t kIccHeaderSize = 128;

// A file that cannot be opened gives an empty string, which the caller's comparison with
// "connected" treats as not connected.
std::string readLine(const fs::path& path) {
    std::ifstream file(path);
    std::string text;
    std::getline(file, text);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

// The 128-byte header of an ICC display profile whose declared size is the file's: "acsp" at 36,
// the display class "mntr" at 12.
bool isDisplayProfileHeader(const std::array<std::uint8_t, kIccHeaderSize>& header, off_t fileSize) {
    // ICC numbers are big-endian: the bytes 00 00 0C 48 declare 3144 bytes. A truncated file, or
    // one with something appended, fails the comparison with the size on disk.
    const std::uint32_t declared = (std::uint32_t{header[0]} << 24) | (std::uint32_t{header[1]} << 16) |
                                   (std::uint32_t{header[2]} << 8) | std::uint32_t{header[3]};
    return declared == static_cast<std::uint64_t>(fileSize) && std::memcmp(&header[36], "acsp", 4) == 0 &&
           std::memcmp(&header[12], "mntr", 4) == 0;
}

// The profile file opened for colord, checked as a display profile: a regular file reached without
// following a link at its last part, of a sane size, with a display profile's header. Its digest names
// the profile, so a changed file is a new profile.
struct CheckedProfile {
    sdbus::UnixFd fd;
    std::string digest;
};

std::optional<CheckedProfile> openProfile(const fs::path& path) {
    // O_NOFOLLOW makes the open fail if the last part of the path is a symbolic link; links in the
    // folders above are still followed.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return std::nullopt;
    }
    // The descriptor is adopted, not duplicated, so from here each early return closes it, and
    // success moves it into the result.
    sdbus::UnixFd owned(fd, sdbus::adopt_fd);
    struct stat status {};
    // The size is bounded before the buffer is allocated. The lower bound also guarantees that the
    // 128 header bytes copied further down exist; a file of exactly 4 MiB still passes.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < off_t(kIccHeaderSize) ||
        status.st_size > kMaxProfileSize) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(status.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        // pread leaves the descriptor's offset at the start, so whoever receives it afterwards can
        // read from the beginning. A short read goes round the loop again, while an end of file
        // before the measured size means the file shrank, and it is refused.
        const ssize_t got = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (got <= 0) {
            return std::nullopt;
        }
        done += static_cast<std::size_t>(got);
    }
    std::array<std::uint8_t, kIccHeaderSize> header{};
    std::copy_n(bytes.begin(), kIccHeaderSize, header.begin());
    if (!isDisplayProfileHeader(header, status.st_size)) {
        return std::nullopt;
    }
    // The digest covers the whole file, not just the header, so two profiles with equal headers
    // still get different ids.
    return CheckedProfile{std::move(owned), md5Hex(bytes)};
}

bool isColordError(const sdbus::Error& error) { return error.getName().rfind(kColordErrorPrefix, 0) == 0; }

}  // namespace

// MD5 (RFC 1321): colord names a display's EDID by this digest.
std::string md5Hex(std::span<const std::uint8_t> bytes) {
    static constexpr std::uint32_t kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                                 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                                 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                                 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
    static constexpr std::uint32_t kSine[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
        0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
        0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
        0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
        0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
        0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
        0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
    // Padding works on a copy: one 0x80 byte, zeros up to 56 modulo 64, then the length in bits as
    // eight bytes, lowest first. Three input bytes fill one block of 64; 56 input bytes leave no
    // room for the length and grow to 128, two blocks. An empty input still makes one block.
    std::vector<std::uint8_t> message(bytes.begin(), bytes.end());
    const std::uint64_t bitLength = static_cast<std::uint64_t>(bytes.size()) * 8;
    message.push_back(0x80);
    while (message.size() % 64 != 56) message.push_back(0);
    for (int i = 0; i < 8; ++i) message.push_back(static_cast<std::uint8_t>(bitLength >> (8 * i)));
    std::uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    for (std::size_t block = 0; block < message.size(); block += 64) {
        std::uint32_t words[16];
        for (int i = 0; i < 16; ++i) {
            // MD5 reads its words lowest byte first; assembling them by shifts gives the same
            // result on a machine of either byte order.
            const auto* p = &message[block + 4 * static_cast<std::size_t>(i)];
            words[i] = std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
                       (std::uint32_t{p[3]} << 24);
        }
        std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        for (std::uint32_t i = 0; i < 64; ++i) {
            // Each group of 16 steps has its own mixing function and its own order of the message
            // words: step 16 takes word 81 % 16 = 1, step 32 word 101 % 16 = 5, step 48 word 336 %
            // 16 = 0.
            std::uint32_t f = 0, g = 0;
            if (i < 16) {
                f = (b & c) | (~b & d);
                g = i;
            } else if (i < 32) {
                f = (d & b) | (~d & c);
                g = (5 * i + 1) % 16;
            } else if (i < 48) {
                f = b ^ c ^ d;
                g = (3 * i + 5) % 16;
            } else {
                f = c ^ (b | ~d);
                g = (7 * i) % 16;
            }
            // Unsigned 32-bit overflow wraps, which is the addition modulo 2^32 that MD5 asks for.
            const std::uint32_t sum = a + f + kSine[i] + words[g];
            a = d;
            d = c;
            c = b;
            // A left rotation. The shifts in the table run from 4 to 23, so neither half shifts by
            // 0 or by 32, which would be undefined.
            b += (sum << kShift[i]) | (sum >> (32 - kShift[i]));
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    // Each state word is written lowest byte first, so 0x67452301 would come out as "01234567".
    // The result is 32 lowercase digits; the lookups by digest depend on that spelling.
    for (const std::uint32_t word : state) {
        for (int i = 0; i < 4; ++i) {
            const auto byte = static_cast<std::uint8_t>(word >> (8 * i));
            text += kHex[byte >> 4];
            text += kHex[byte & 0xF];
        }
    }
    return text;
}

// The returned function owns its copy of the root and scans it anew on each call, so a display
// plugged in later is found without rebuilding anything.
ColorDisplayLookup drmColorDisplays(fs::path sysfsRoot) {
    return [root = std::move(sysfsRoot)](std::uint32_t displayNumber) -> std::optional<ColorDisplay> {
        std::error_code error;
        // With the error argument, a root that cannot be opened gives an empty range instead of an
        // exception, and the lookup ends with nothing.
        for (const auto& entry : fs::directory_iterator(root, error)) {
            const std::string name = entry.path().filename().string();
            const auto dash = name.find('-');
            // Connector folders have a dash after the card's name, which "card0" itself lacks. The
            // name is tested first, so status is read only for connectors.
            if (name.rfind("card", 0) != 0 || dash == std::string::npos ||
                readLine(entry.path() / "status") != "connected" ||
                DrmDisplayRegistry::displayNumberOf(entry.path()) != displayNumber) {
                continue;
            }
            // An EDID that cannot be read leaves the bytes empty; the display is still returned,
            // and deviceFor() falls back on its connector name.
            std::ifstream file(entry.path() / "edid", std::ios::binary);
            ColorDisplay display;
            display.edid.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
            // "card1-eDP-1" is cut at its first dash to "eDP-1", which matches the first of the
            // prefixes below and so counts as built in.
            display.connectorName = name.substr(dash + 1);
            for (const char* type : {"eDP-", "LVDS-", "DSI-"}) {
                display.builtIn = display.builtIn || display.connectorName.rfind(type, 0) == 0;
            }
            return display;
        }
        return std::nullopt;
    };
}

// The connection to the system bus, made on first use, and the one line said when colord is missing.
// sd-bus connections are not thread-safe: every call holds the lock.
struct ColordColorProfiles::Client {
    explicit Client(SystemLog& systemLog) : log(systemLog) {}

    SystemLog& log;
    // Taken by the public methods, not by the helpers here. It is not recursive, so a helper that
    // locked it again would deadlock.
    std::mutex mutex;
    std::unique_ptr<sdbus::IConnection> connection;
    // Not set back, so a Client logs the missing service once, however many calls fail afterwards.
    bool saidMissing = false;

    void sayMissing(const std::string& reason) {
        if (!saidMissing) {
            saidMissing = true;
            log.write(SystemLogType::Info, "ColorProfiles",
                      "[ColorProfiles] colord does not answer on the system bus (" + reason +
                          "): display colour profiles are left as they are");
        }
    }

    // Under the lock.
    sdbus::IConnection* bus() {
        // A failed attempt stores nothing, so the next call tries to connect again.
        if (!connection) {
            try {
                connection = sdbus::createSystemBusConnection();
            } catch (const sdbus::Error& error) {
                sayMissing(error.getMessage());
                return nullptr;
            }
        }
        return connection.get();
    }

    // Dereferences the connection, so bus() must have returned non-null before this or any method
    // built on it is called.
    std::unique_ptr<sdbus::IProxy> proxy(const std::string& path) {
        return sdbus::createProxy(*connection, kService, path);
    }

    // Set by a call that found colord not answering, until the next lookup.
    bool missingThisCall = false;

    // A manager method answering an object path; nothing when colord has none (its own error) or does
    // not answer (said once).
    template <typename... Arguments>
    std::optional<std::string> findPath(const char* method, const Arguments&... arguments) {
        // An empty result alone does not tell "colord knows no such object" from "colord did not
        // answer"; callers that would go on to further calls check missingThisCall for the second.
        try {
            sdbus::ObjectPath path;
            proxy(kManagerPath)
                ->callMethod(method)
                .onInterface(kManagerInterface)
                .withTimeout(kCallTimeout)
                .withArguments(arguments...)
                .storeResultsTo(path);
            return std::string(path);
        } catch (const sdbus::Error& error) {
            if (!isColordError(error)) {
                missingThisCall = true;
                sayMissing(error.getName());
            }
            return std::nullopt;
        }
    }

    // Any D-Bus error gives an empty result, without a log line and without setting
    // missingThisCall. Callers therefore treat an object that has gone and a property that cannot
    // be read alike.
    template <typename T>
    std::optional<T> property(const std::string& path, const char* interface, const char* name) {
        try {
            return proxy(path)->getProperty(name).onInterface(interface).get<T>();
        } catch (const sdbus::Error&) {
            return std::nullopt;
        }
    }

    // The display's device by its EDID's digest, else by the EDID's model and serial texts as the
    // desktop sets them, else one made for this session.
    std::optional<std::string> deviceFor(const ColorDisplay& display) {
        const std::string digest = md5Hex(display.edid);
        if (!display.edid.empty()) {
            if (auto path = findPath("FindDeviceByProperty", std::string(kEdidMd5Key), digest)) {
                return path;
            }
            // Without this, a colord that does not answer would be asked again by the next steps,
            // each of which may wait out its own timeout.
            if (missingThisCall) {
                return std::nullopt;
            }
        }
        const auto facts = parseEdidFacts(display.edid);
        // Both texts must be present: displays of one model that carry no serial text would
        // otherwise match each other's device.
        if (facts && !facts->name.empty() && !facts->serialText.empty()) {
            if (auto path = deviceByModelAndSerial(facts->name, facts->serialText)) {
                return path;
            }
        }
        return createDevice(display, facts, digest);
    }

    std::optional<std::string> deviceByModelAndSerial(const std::string& model, const std::string& serial) {
        std::vector<sdbus::ObjectPath> devices;
        try {
            proxy(kManagerPath)
                ->callMethod("GetDevicesByKind")
                .onInterface(kManagerInterface)
                .withTimeout(kCallTimeout)
                .withArguments(std::string("display"))
                .storeResultsTo(devices);
        } catch (const sdbus::Error&) {
            return std::nullopt;
        }
        for (const auto& device : devices) {
            // An unreadable property compares unequal to the text, so a device that vanished since
            // the list was fetched is passed over. The serial is asked for only when the model
            // matches.
            if (property<std::string>(device, kDeviceInterface, "Model") == model &&
                property<std::string>(device, kDeviceInterface, "Serial") == serial) {
                return std::string(device);
            }
        }
        return std::nullopt;
    }

    std::optional<std::string> createDevice(const ColorDisplay& display,
                                            const std::optional<EdidFacts>& facts,
                                            const std::string& digest) {
        // These three are sent for each display; the EDID's facts, its digest and the connector
        // are added only where known, so colord is not given an empty digest to match.
        std::map<std::string, std::string> properties{
            {"Kind", "display"}, {"Mode", "physical"}, {"Colorspace", "rgb"}};
        if (facts) {
            properties["Vendor"] = facts->pnpId;
            properties["Model"] = facts->name;
            properties["Serial"] = facts->serialText;
        }
        if (!display.edid.empty()) {
            properties[kEdidMd5Key] = digest;
        }
        if (!display.connectorName.empty()) {
            properties[kConnectorKey] = display.connectorName;
        }
        // The digest keeps the id the same whichever connector the display is on. Without an EDID
        // the connector has to serve: "HDMI-A-1" gives "lumora-HDMI-A-1".
        const std::string id =
            std::string(kOwnIdPrefix) + (display.edid.empty() ? display.connectorName : digest);
        try {
            sdbus::ObjectPath path;
            proxy(kManagerPath)
                ->callMethod("CreateDevice")
                .onInterface(kManagerInterface)
                .withTimeout(kCallTimeout)
                .withArguments(id, std::string("temp"), properties)
                .storeResultsTo(path);
            return std::string(path);
        } catch (const sdbus::Error& error) {
            if (!isColordError(error)) {
                sayMissing(error.getName());
                return std::nullopt;
            }
            // A display without an EDID regularly gets here on its second lookup, since no search
            // by digest or serial came before the attempt to create it.
            return findPath("FindDeviceById", id);  // made by this session already
        }
    }

    // colord's record of the profile file: the one it knows by that name, else one made from the file
    // after it passed the checks.
    std::optional<std::string> profileFor(const fs::path& file) {
        if (auto known = findPath("FindProfileByFilename", file.string())) {
            return known;
        }
        if (missingThisCall) {
            return std::nullopt;
        }
        auto checked = openProfile(file);
        if (!checked) {
            log.write(SystemLogType::Error, "ColorProfiles",
                      "[ColorProfiles] " + file.string() + " is not a display profile; not handed to colord");
            return std::nullopt;
        }
        // Built from the contents, so files with the same bytes share one id, and colord's refusal
        // of the second leads to the record of the first.
        const std::string id = std::string(kOwnIdPrefix) + checked->digest;
        try {
            sdbus::ObjectPath path;
            // colord gets the very descriptor that was checked, so replacing the file at that path
            // in the meantime does not change what it reads.
            proxy(kManagerPath)
                ->callMethod("CreateProfileWithFd")
                .onInterface(kManagerInterface)
                .withTimeout(kCallTimeout)
                .withArguments(id, std::string(kOwnProfileScope), checked->fd,
                               std::map<std::string, std::string>{{"Filename", file.string()}})
                .storeResultsTo(path);
            return std::string(path);
        } catch (const sdbus::Error& error) {
            if (isColordError(error)) {
                return findPath("FindProfileById", id);  // the same contents under another name
            }
            sayMissing(error.getName());
            return std::nullopt;
        }
    }

    // A profile whose id cannot be read counts as not ours, so removeOwnProfiles() leaves it
    // attached.
    bool isOwnProfile(const std::string& profile) {
        const auto id = property<std::string>(profile, kProfileInterface, "ProfileId");
        return id && id->rfind(kOwnIdPrefix, 0) == 0;
    }

    // Before a profile not ours becomes the default, ours leave the device. colord keeps them (another
    // display may have the same one) until it ends, and finds them again by their file.
    void removeOwnProfiles(const std::unique_ptr<sdbus::IProxy>& device,
                           const std::vector<sdbus::ObjectPath>& attached) {
        // Errors are not caught here: they reach makeDefault()'s handler, which logs them and
        // gives up before the new profile is touched.
        for (const auto& profile : attached) {
            if (!isOwnProfile(profile)) continue;
            device->callMethod("RemoveProfile")
                .onInterface(kDeviceInterface)
                .withTimeout(kCallTimeout)
                .withArguments(profile);
        }
    }

    bool makeDefault(const std::string& device, const std::string& profile) {
        // Fetched once, before anything is removed. The list still tells rightly whether the
        // wanted profile is attached, because our profiles are taken off only when the wanted one
        // is not ours.
        const auto attached = property<std::vector<sdbus::ObjectPath>>(device, kDeviceInterface, "Profiles")
                                  .value_or(std::vector<sdbus::ObjectPath>{});
        try {
            const auto proxyOfDevice = proxy(device);
            const bool added = std::find(attached.begin(), attached.end(), profile) != attached.end();
            if (!isOwnProfile(profile)) {
                removeOwnProfiles(proxyOfDevice, attached);
            }
            // The desktop adds a display's EDID profile "soft": colord puts every "hard" one before it
            // and does not make it the default, so it is raised to "hard" first.
            std::string relation;
            if (added) {
                proxyOfDevice->callMethod("GetProfileRelation")
                    .onInterface(kDeviceInterface)
                    .withTimeout(kCallTimeout)
                    .withArguments(sdbus::ObjectPath(profile))
                    .storeResultsTo(relation);
            }
            // A profile not attached leaves relation empty and is simply added; a "soft" one is
            // taken off and added again as "hard"; one already "hard" skips both and only becomes
            // the default.
            if (relation != "hard") {
                if (added) {
                    proxyOfDevice->callMethod("RemoveProfile")
                        .onInterface(kDeviceInterface)
                        .withTimeout(kCallTimeout)
                        .withArguments(sdbus::ObjectPath(profile));
                }
                proxyOfDevice->callMethod("AddProfile")
                    .onInterface(kDeviceInterface)
                    .withTimeout(kCallTimeout)
                    .withArguments(std::string("hard"), sdbus::ObjectPath(profile));
            }
            proxyOfDevice->callMethod("MakeProfileDefault")
                .onInterface(kDeviceInterface)
                .withTimeout(kCallTimeout)
                .withArguments(sdbus::ObjectPath(profile));
            // Reached only when colord accepted each step; the first call that fails goes to the
            // handler instead.
            return true;
        } catch (const sdbus::Error& error) {
            log.write(
                SystemLogType::Error, "ColorProfiles",
                "[ColorProfiles] colord refused the profile: " + error.getName() + ": " + error.getMessage());
            return false;
        }
    }
};

namespace {

// Only object paths colord gave for devices, so that a caller's text cannot name another object.
bool isDevicePath(const std::string& path) {
    // The prefix alone names no device and is refused. The loop then admits only the characters
    // D-Bus allows within a path element, so a further slash fails: ".../devices/a_b" passes,
    // ".../devices/a/b" does not.
    if (path.rfind(kDevicePathPrefix, 0) != 0 || path.size() == std::strlen(kDevicePathPrefix)) {
        return false;
    }
    for (std::size_t i = std::strlen(kDevicePathPrefix); i < path.size(); ++i) {
        const char c = path[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) {
            return false;
        }
    }
    return true;
}

}  // namespace

ColordColorProfiles::ColordColorProfiles(ColorDisplayLookup displays, SystemLog& log)
    : displays_(std::move(displays)), client_(std::make_unique<Client>(log)) {}

ColordColorProfiles::~ColordColorProfiles() = default;

std::optional<fs::path> ColordColorProfiles::profilePathOfUrl(const std::string& url) {
    constexpr std::string_view scheme = "file://";
    // A NUL is refused because the system calls would end the path there and open another file
    // than the one named.
    if (url.rfind(scheme, 0) != 0 || url.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    const fs::path path(url.substr(scheme.size()));
    // Comparing with the normalised form turns away detours: "/usr/share/../a.icc" normalises to
    // "/usr/a.icc", which differs.
    if (!path.is_absolute() || path.lexically_normal() != path) {
        return std::nullopt;
    }
    for (const auto& part : path) {
        if (part == "." || part == "..") {
            return std::nullopt;
        }
    }
    return path;
}

std::optional<std::string> ColordColorProfiles::displayUuid(std::uint32_t displayNumber) const {
    // The lookup runs before the lock is taken, so a slow sysfs read does not hold up other
    // callers' D-Bus work. An unset lookup function counts as no such display.
    const auto display = displays_ ? displays_(displayNumber) : std::nullopt;
    if (!display) {
        return std::nullopt;
    }
    std::lock_guard lock(client_->mutex);
    if (!client_->bus()) {
        return std::nullopt;
    }
    // Cleared for each operation; a failure left over from an earlier one would otherwise end this
    // lookup after its first search found nothing.
    client_->missingThisCall = false;
    return client_->deviceFor(*display);
}

std::optional<ColorDeviceInfo> ColordColorProfiles::deviceInfo(const std::string& deviceClass,
                                                               const std::string& uuid) const {
    if (deviceClass != kDisplayDeviceClass || !isDevicePath(uuid)) {
        return std::nullopt;
    }
    std::lock_guard lock(client_->mutex);
    if (!client_->bus()) {
        return std::nullopt;
    }
    // Also serves as the test that the device exists: its failure ends the call, whereas an
    // unreadable profile list below only means no factory profile.
    const auto embedded = client_->property<bool>(uuid, kDeviceInterface, "Embedded");
    if (!embedded) {
        return std::nullopt;  // no such device (any more)
    }
    ColorDeviceInfo info;
    info.builtIn = *embedded;
    const auto profiles =
        client_->property<std::vector<sdbus::ObjectPath>>(uuid, kDeviceInterface, "Profiles");
    for (const auto& profile : profiles.value_or(std::vector<sdbus::ObjectPath>{})) {
        const auto metadata =
            client_->property<std::map<std::string, std::string>>(profile, kProfileInterface, "Metadata");
        const auto source =
            metadata ? metadata->find(kDataSourceKey) : std::map<std::string, std::string>::const_iterator{};
        // The test for metadata must come first: without it, source is a default-made iterator
        // that may not be compared or followed.
        if (!metadata || source == metadata->end() || source->second != kEdidDataSource) {
            continue;
        }
        const auto id = client_->property<std::string>(profile, kProfileInterface, "ProfileId");
        if (!id) {
            continue;
        }
        ColorDeviceInfo::FactoryProfile factory;
        // A profile without a file name is still reported as the factory profile, only with its
        // URL left unset.
        if (const auto file = client_->property<std::string>(profile, kProfileInterface, "Filename");
            file && !file->empty()) {
            factory.profileUrl = "file://" + *file;
        }
        info.hasFactoryProfiles = true;
        // This is the factory profile's id, whichever profile colord uses for the display at the
        // moment.
        info.defaultProfileId = *id;
        info.factoryProfiles.emplace(*id, std::move(factory));
        // The first profile made from an EDID is taken, so the map holds at most one entry.
        break;
    }
    return info;
}

bool ColordColorProfiles::setCustomProfiles(const std::string& deviceClass, const std::string& uuid,
                                            const std::map<std::string, std::string>& profiles) {
    // Only the entry under the default profile's id is used; others in the map are ignored, and a
    // map without it is refused before colord is asked.
    const auto url = profiles.find(kDeviceDefaultProfileId);
    if (deviceClass != kDisplayDeviceClass || !isDevicePath(uuid) || url == profiles.end()) {
        return false;
    }
    const auto file = profilePathOfUrl(url->second);
    std::lock_guard lock(client_->mutex);
    if (!file) {
        client_->log.write(SystemLogType::Error, "ColorProfiles",
                           "[ColorProfiles] not a profile file's URL: " + url->second);
        return false;
    }
    if (!client_->bus()) {
        return false;
    }
    client_->missingThisCall = false;
    const auto profile = client_->profileFor(*file);
    // The path was checked only for its form, so a device that no longer exists shows up here, as
    // colord's refusal and a false result.
    return profile && client_->makeDefault(uuid, *profile);
}

}  // namespace lumora::platform
