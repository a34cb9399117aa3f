/*
 * Turns a JSON machine definition into structures, then lays them out as a fake sysfs, /dev and
 * state folder on disk. EmulatedMachine::fromFile parses each monitor and hidraw entry and gives
 * up at the first bad one; writeEmulatedTree clears the old tree, makes the common folders, then
 * writes the monitors and devices. The two steps meet in the machine's monitor definitions: a tree
 * needs a machine read with Definitions::read, since the EDID and VCP values are written from
 * them. Failures travel as a false or empty result, with a message in the caller's optional error
 * string. Paths inside the tree are built by shared helpers, so the code that writes an entry and
 * the code that lists it for removal agree.
 */
#include "emulated_machine.h"

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "lumora/platform/hex_digits.h"

namespace lumora::platform::emulated {

namespace fs = std::filesystem;

namespace {

// The constant false lets a caller report and return in one expression, as in return fail(...) or
// written || fail(...). A null error means the caller wants no message.
bool fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

// Wider values are cut to their low 16 bits, so the result is four digits whatever comes in:
// 0x12ECF gives "2ECF".
std::string hex4(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
    return text;
}

// Missing parent folders are made first, so callers can write a tree without creating each folder.
// A folder that could not be made shows up as the file failing to open. Empty contents still
// create the file, which the /dev placeholders depend on.
bool writeFile(const fs::path& file, const std::string& contents) {
    std::error_code code;
    fs::create_directories(file.parent_path(), code);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << contents;
    return static_cast<bool>(out);
}

// The state files are read by every process on the machine while others replace them: written beside
// and renamed over, a reader sees the old contents or the new, never a part.
bool replaceFile(const fs::path& file, const std::string& contents) {
    // The temporary file sits in the same folder as its target so that the rename stays within one
    // file system, where it swaps the file in one step.
    const fs::path temporary = file.string() + ".new";
    if (!writeFile(temporary, contents)) return false;
    std::error_code code;
    fs::rename(temporary, file, code);
    if (!code) return true;
    // This call overwrites code, so the failed rename is reported by the fixed false below and not
    // by code.
    fs::remove(temporary, code);
    return false;
}

// A relative link, as sysfs has them, so the tree still resolves inside itself wherever it lies.
bool link(const fs::path& from, const fs::path& to) {
    std::error_code code;
    fs::create_directories(from.parent_path(), code);
    // The target is created when absent, so links and the files behind them can be written in
    // either order.
    fs::create_directories(to, code);
    // An existing link is accepted without comparing its target.
    if (fs::is_symlink(from, code)) return true;  // shared by several devices
    // For example, root/sys/class/drm/card0 pointing at
    // root/sys/devices/pci0000:00/0000:00:02.0/drm/card0 is stored as
    // ../../devices/pci0000:00/0000:00:02.0/drm/card0.
    fs::create_directory_symlink(to.lexically_relative(from.parent_path()), from, code);
    return !code;
}

// Yields nothing for a missing key, a negative or fractional number, a string, or a value above 32
// bits. Callers can't tell these apart, so a required field must treat an empty result as an
// error.
std::optional<std::uint32_t> number(const nlohmann::json& object, const char* key) {
    if (!object.contains(key) || !object[key].is_number_unsigned()) return std::nullopt;
    const auto value = object[key].get<std::uint64_t>();
    if (value > 0xFFFFFFFFu) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

std::optional<EmulatedMonitor> monitorFrom(const nlohmann::json& entry, const fs::path& folder,
                                           bool readDefinition, std::string* error) {
    EmulatedMonitor monitor;
    // The object check comes first because the entry.value calls further down throw on anything
    // that is not an object.
    const auto bus = entry.is_object() ? number(entry, "bus") : std::nullopt;
    if (!bus || *bus > 1024) {
        fail(error, "a monitor needs a \"bus\" of 0-1024");
        return std::nullopt;
    }
    monitor.bus = static_cast<int>(*bus);
    monitor.connector = entry.value("connector", "card0-DP-" + std::to_string(monitor.bus));
    // writeMonitor depends on this shape: it takes the text before the first '-' as the card
    // folder and the text after "card" as the minor number, so "card0-DP-1" gives "card0" and "0".
    // A '/' would split the name into nested folders.
    if (monitor.connector.rfind("card", 0) != 0 || monitor.connector.find('-') == std::string::npos ||
        monitor.connector.find('/') != std::string::npos) {
        fail(error, "\"connector\" must be a DRM connector name such as \"card0-DP-1\"");
        return std::nullopt;
    }
    monitor.connectorId = number(entry, "connectorId");
    // Any text other than "connected" counts as disconnected; "access" below works the other way
    // round, where only "denied" denies.
    monitor.connected = entry.value("status", std::string("connected")) == "connected";
    monitor.mode = entry.value("mode", monitor.mode);
    if (!entry.contains("definition") || !entry["definition"].is_string()) {
        fail(error, "a monitor needs a \"definition\" file");
        return std::nullopt;
    }
    // An absolute "definition" replaces folder when joined, so both kinds of path work.
    monitor.definitionFile = folder / entry["definition"].get<std::string>();
    // The path is kept either way, so a caller that skips the read can still load the definition
    // from definitionFile later.
    if (readDefinition) {
        auto definition = SimulatedMonitorDefinition::fromFile(monitor.definitionFile, error);
        if (!definition) return std::nullopt;
        monitor.definition = std::move(*definition);
    }
    monitor.accessDenied = entry.value("access", std::string("granted")) == "denied";
    monitor.ddcci = entry.value("ddcci", true);
    return monitor;
}

std::optional<EmulatedHidDevice> hidFrom(const nlohmann::json& entry, std::string* error) {
    EmulatedHidDevice device;
    const bool isObject = entry.is_object();
    const auto node = isObject ? number(entry, "node").value_or(0xFFFFFFFFu) : 0xFFFFFFFFu;
    const auto vendor = isObject ? number(entry, "vendorId").value_or(0xFFFFFFFFu) : 0xFFFFFFFFu;
    const auto product = isObject ? number(entry, "productId").value_or(0xFFFFFFFFu) : 0xFFFFFFFFu;
    if (node > 1024 || vendor > 0xFFFF || product > 0xFFFF) {
        fail(error, "a hidraw device needs a \"node\" of 0-1024 and 16-bit \"vendorId\" and \"productId\"");
        return std::nullopt;
    }
    device.node = static_cast<int>(node);
    device.vendorId = vendor;
    device.productId = product;
    device.busType = number(entry, "busType").value_or(3);
    device.name = entry.value("name", std::string("Emulated HID device"));
    // Shared by the three kinds of hexadecimal field; what names the field in the message. A value
    // that is not a string fails the same way as bad digits.
    auto bytes = [&](const nlohmann::json& value,
                     const std::string& what) -> std::optional<std::vector<std::uint8_t>> {
        auto parsed = value.is_string() ? bytesFromHex(value.get<std::string>()) : std::nullopt;
        if (!parsed) fail(error, what + " must be hexadecimal text");
        return parsed;
    };
    if (entry.contains("descriptor")) {
        auto parsed = bytes(entry["descriptor"], "\"descriptor\"");
        if (!parsed) return std::nullopt;
        device.descriptor = std::move(*parsed);
    }
    if (entry.contains("featureReports")) {
        if (!entry["featureReports"].is_object()) {
            fail(error, "\"featureReports\" must be an object");
            return std::nullopt;
        }
        for (const auto& [key, value] : entry["featureReports"].items()) {
            auto parsed = bytes(value, "feature report \"" + key + "\"");
            if (!parsed) return std::nullopt;
            // Stays -1 when std::stoi throws, so an unreadable key is turned down by the same
            // range check as one that is out of range.
            int id = -1;
            try {
                // Base 0 follows the C prefixes: "5" is 5, "0x10" is 16 and "010" is 8.
                id = std::stoi(key, nullptr, 0);
            } catch (const std::exception&) {
            }
            if (id < 0 || id > 255) {
                fail(error, "feature report ids must be 0-255");
                return std::nullopt;
            }
            // Two spellings of one id, such as "5" and "0x5", share a slot, and the one visited
            // last stays.
            device.featureReports[static_cast<std::uint8_t>(id)] = std::move(*parsed);
        }
    }
    if (entry.contains("inputReports")) {
        if (!entry["inputReports"].is_array()) {
            fail(error, "\"inputReports\" must be a list");
            return std::nullopt;
        }
        // List order is kept, since openers receive the reports in that order.
        for (const auto& value : entry["inputReports"]) {
            auto parsed = bytes(value, "an input report");
            if (!parsed) return std::nullopt;
            device.inputReports.push_back(std::move(*parsed));
        }
    }
    return device;
}

// The DRM card and its I2C adapters sit on one emulated graphics device.
const fs::path kGpu = "sys/devices/pci0000:00/0000:00:02.0";
// Like kGpu, this has no leading slash: joining root with an absolute path would drop root and
// point at the real /sys.
const fs::path kUsbHost = "sys/devices/pci0000:00/0000:00:14.0/usb1";

// Node 0 becomes port "1-1", as USB ports count from 1. The path is relative, and callers put root
// in front.
fs::path usbDeviceFolder(const EmulatedHidDevice& device) {
    return kUsbHost / ("1-" + std::to_string(device.node + 1));
}

// Builds bus:vendor:product.instance: bus type 3, vendor 11983, product 4161 on node 0 gives
// "0003:2ECF:1041.0001". The node number in the last part keeps two identical devices apart.
std::string hidName(const EmulatedHidDevice& device) {
    return hex4(device.busType) + ":" + hex4(device.vendorId) + ":" + hex4(device.productId) + "." +
           hex4(static_cast<std::uint32_t>(device.node + 1));
}

fs::path hidFolder(const EmulatedHidDevice& device) {
    return usbDeviceFolder(device) / ("1-" + std::to_string(device.node + 1) + ":1.0") / hidName(device);
}

// Several monitors may share the graphics device and a card: its files are then rewritten with the
// same contents and its links are found in place. What belongs to one monitor lies under its
// connector and bus names.
bool writeMonitor(const EmulatedMonitor& monitor, const fs::path& root) {
    const std::string bus = "i2c-" + std::to_string(monitor.bus);
    const std::string card = monitor.connector.substr(0, monitor.connector.find('-'));
    const fs::path gpu = root / kGpu;
    const fs::path adapter = gpu / bus;
    const fs::path connector = gpu / "drm" / card / monitor.connector;
    const std::string busName = "emulated DDC bus " + std::to_string(monitor.bus);
    // The raw bytes go through a std::string because writeFile writes by length, so zero bytes in
    // the EDID survive.
    const std::string edid(monitor.definition.edid.begin(), monitor.definition.edid.end());
    // The chain stops at the first failure, leaving what was already written. A disconnected
    // monitor keeps its connector folder and bus, but its edid and modes files are empty.
    bool ok =
        writeFile(gpu / "vendor", "0x8086\n") && writeFile(gpu / "device", "0x46a6\n") &&
        writeFile(gpu / "class", "0x030000\n") &&
        writeFile(gpu / "uevent", "DRIVER=emulated-gpu\nPCI_CLASS=30000\n") &&
        link(gpu / "subsystem", root / "sys/bus/pci") &&
        writeFile(gpu / "drm" / card / "dev", "226:" + card.substr(4) + "\n") &&
        writeFile(gpu / "drm" / card / "uevent",
                  "MAJOR=226\nMINOR=" + card.substr(4) + "\nDEVNAME=dri/" + card + "\nDEVTYPE=drm_minor\n") &&
        link(root / "sys/class/drm" / card, gpu / "drm" / card) &&
        writeFile(connector / "status", monitor.connected ? "connected\n" : "disconnected\n") &&
        writeFile(connector / "enabled", monitor.connected ? "enabled\n" : "disabled\n") &&
        writeFile(connector / "dpms", "On\n") &&
        writeFile(connector / "edid", monitor.connected ? edid : std::string()) &&
        writeFile(connector / "modes", monitor.connected ? monitor.mode + "\n" : std::string()) &&
        writeFile(connector / "uevent", "DEVTYPE=drm_connector\n") && link(connector / "ddc", adapter) &&
        link(connector / "device", gpu / "drm" / card) &&
        link(root / "sys/class/drm" / monitor.connector, connector) &&
        writeFile(adapter / "name", busName + "\n") && writeFile(adapter / "uevent", "") &&
        link(adapter / "device", gpu) && link(adapter / "subsystem", root / "sys/bus/i2c") &&
        writeFile(adapter / "i2c-dev" / bus / "dev", "89:" + std::to_string(monitor.bus) + "\n") &&
        writeFile(adapter / "i2c-dev" / bus / "name", busName + "\n") &&
        writeFile(adapter / "i2c-dev" / bus / "uevent",
                  "MAJOR=89\nMINOR=" + std::to_string(monitor.bus) + "\nDEVNAME=" + bus + "\n") &&
        link(adapter / "i2c-dev" / bus / "device", adapter) &&
        link(adapter / "i2c-dev" / bus / "subsystem", root / "sys/class/i2c-dev") &&
        link(root / "sys/bus/i2c/devices" / bus, adapter) &&
        link(root / "sys/class/i2c-adapter" / bus, adapter) &&
        link(root / "sys/class/i2c-dev" / bus, adapter / "i2c-dev" / bus) &&
        writeFile(root / "dev" / bus, "");
    // Without an id the file is left out altogether, so readers meet a connector that has no
    // connector_id.
    if (monitor.connectorId)
        ok = ok && writeFile(connector / "connector_id", std::to_string(*monitor.connectorId) + "\n");
    nlohmann::json vcp = nlohmann::json::object();
    for (const auto& [code, value] : monitor.definition.vcp) {
        // Room for two hexadecimal digits and the terminator; VCP code 0x10 becomes the key "10".
        char key[4];
        std::snprintf(key, sizeof key, "%02X", code);
        vcp[key] = {{"current", value.current}, {"maximum", value.maximum}};
    }
    // Written last, and only when the rest succeeded. It holds nothing but "vcp", so counts kept
    // in the same file start out absent.
    return ok && replaceFile(busStateFile(root, monitor.bus), nlohmann::json{{"vcp", vcp}}.dump(2));
}

}  // namespace

// Also usable alone for one device on an existing tree. Files are overwritten and existing links
// kept, so repeating it for the same device ends in the same tree.
bool writeHidrawTree(const EmulatedHidDevice& device, const fs::path& root, std::string* error) {
    const fs::path usb = root / usbDeviceFolder(device);
    const fs::path interface = usb / ("1-" + std::to_string(device.node + 1) + ":1.0");
    const fs::path hid = root / hidFolder(device);
    const std::string node = "hidraw" + std::to_string(device.node);
    const fs::path raw = hid / "hidraw" / node;
    // Eight digits, vendor then product, split again for MODALIAS: "2ECF1041" becomes
    // v00002ECFp00001041.
    const std::string ids = hex4(device.vendorId) + hex4(device.productId);
    char lower[16];
    // The USB attributes use lower-case digits while the HID names and HID_ID use upper case, so
    // hex4 does not serve here.
    std::snprintf(lower, sizeof lower, "%04x", device.vendorId);
    const std::string vendorText = lower;
    std::snprintf(lower, sizeof lower, "%04x", device.productId);
    const std::string productText = lower;
    const std::string descriptor(device.descriptor.begin(), device.descriptor.end());
    const bool written =
        writeFile(root / kUsbHost / "uevent", "DEVTYPE=usb_device\n") &&
        link(root / kUsbHost / "subsystem", root / "sys/bus/usb") &&
        writeFile(usb / "uevent", "DEVTYPE=usb_device\nPRODUCT=" + vendorText + "/" + productText +
                                      "/100\nBUSNUM=001\nDEVNUM=" + std::to_string(device.node + 2) + "\n") &&
        writeFile(usb / "idVendor", vendorText + "\n") && writeFile(usb / "idProduct", productText + "\n") &&
        writeFile(usb / "product", device.name + "\n") && writeFile(usb / "manufacturer", "Emulated\n") &&
        link(usb / "subsystem", root / "sys/bus/usb") &&
        writeFile(interface / "uevent", "DEVTYPE=usb_interface\nINTERFACE=3/0/0\n") &&
        writeFile(interface / "bInterfaceNumber", "00\n") &&
        link(interface / "subsystem", root / "sys/bus/usb") &&
        writeFile(hid / "uevent", "DRIVER=hid-generic\nHID_ID=" + hex4(device.busType) + ":0000" +
                                      hex4(device.vendorId) + ":0000" + hex4(device.productId) +
                                      "\nHID_NAME=" + device.name + "\nHID_PHYS=usb-0000:00:14.0-" +
                                      std::to_string(device.node + 1) + "/input0\nHID_UNIQ=\nMODALIAS=hid:b" +
                                      hex4(device.busType) + "g0001v0000" + ids.substr(0, 4) + "p0000" +
                                      ids.substr(4) + "\n") &&
        writeFile(hid / "report_descriptor", descriptor) && link(hid / "subsystem", root / "sys/bus/hid") &&
        writeFile(raw / "uevent",
                  "MAJOR=244\nMINOR=" + std::to_string(device.node) + "\nDEVNAME=" + node + "\n") &&
        writeFile(raw / "dev", "244:" + std::to_string(device.node) + "\n") &&
        link(raw / "subsystem", root / "sys/class/hidraw") && link(raw / "device", hid) &&
        link(root / "sys/class/hidraw" / node, raw) &&
        link(root / "sys/bus/hid/devices" / hidName(device), hid) && writeFile(root / "dev" / node, "");
    return written ||
           fail(error, "the tree of hidraw" + std::to_string(device.node) + " could not be written");
}

// Pairs up digits and skips white space wherever it falls, even inside a pair: "05 01" and "0 501"
// both give 5, 1. Blank text is a valid, empty list; an odd digit count or a foreign character
// gives nothing.
std::optional<std::vector<std::uint8_t>> bytesFromHex(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    // -1 marks that no first digit is waiting; 0 could not, being a valid digit.
    int high = -1;
    for (const char c : text) {
        if (c == ' ' || c == '\n' || c == '\t' || c == '\r') continue;
        const int digit = hexDigitValue(c);
        if (digit < 0) return std::nullopt;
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

std::optional<EmulatedMachine> EmulatedMachine::fromFile(const fs::path& file, std::string* error,
                                                         Definitions definitions) {
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    // With exceptions turned off, bad JSON comes back as a discarded value, which is checked
    // together with a file that could not be opened.
    const auto json = nlohmann::json::parse(text.str(), nullptr, false);
    if (!stream || json.is_discarded() || !json.is_object()) {
        fail(error, file.string() + ": not a JSON object");
        return std::nullopt;
    }
    EmulatedMachine machine;
    // A missing list counts as empty, so a definition of {} is a machine without devices.
    for (const auto& entry : json.value("monitors", nlohmann::json::array())) {
        auto monitor = monitorFrom(entry, file.parent_path(), definitions == Definitions::read, error);
        if (!monitor) return std::nullopt;
        // The bus number names the device node, the adapter folder and the state file, so a second
        // monitor on it would overwrite the first.
        if (machine.monitorOnBus(monitor->bus)) {
            fail(error, "two monitors on bus " + std::to_string(monitor->bus));
            return std::nullopt;
        }
        machine.monitors.push_back(std::move(*monitor));
    }
    for (const auto& entry : json.value("hidraw", nlohmann::json::array())) {
        auto device = hidFrom(entry, error);
        if (!device) return std::nullopt;
        // Node numbers must be unique for the same reason: they select the /dev entry and the USB
        // port folder.
        if (machine.hidDevice(device->node)) {
            fail(error, "two devices on hidraw" + std::to_string(device->node));
            return std::nullopt;
        }
        machine.hidDevices.push_back(std::move(*device));
    }
    return machine;
}

// The pointer refers into monitors, so it holds only until that vector changes or the machine goes
// away. Null means no monitor on that bus.
const EmulatedMonitor* EmulatedMachine::monitorOnBus(int bus) const {
    for (const auto& monitor : monitors) {
        if (monitor.bus == bus) return &monitor;
    }
    return nullptr;
}

const EmulatedHidDevice* EmulatedMachine::hidDevice(int node) const {
    for (const auto& device : hidDevices) {
        if (device.node == node) return &device;
    }
    return nullptr;
}

bool writeEmulatedTree(const EmulatedMachine& machine, const fs::path& given, std::string* error) {
    std::error_code code;
    const fs::path root = fs::absolute(given, code);
    // Only these three folders are cleared; other files under root stay. Removing state is what
    // resets VCP values and counts.
    for (const char* part : {"sys", "dev", "state"}) fs::remove_all(root / part, code);
    // Made even for a machine without devices, so that listing these folders gives an empty result
    // and not an error.
    for (const char* folder :
         {"sys/class/drm", "sys/class/i2c-dev", "sys/class/hidraw", "sys/bus/i2c/devices",
          "sys/bus/hid/devices", "sys/bus/usb/devices", "sys/module/i2c_dev", "dev", "state"}) {
        fs::create_directories(root / folder, code);
        if (code) return fail(error, (root / folder).string() + ": " + code.message());
    }
    // "live" is what sysfs reports for a loaded module, here i2c-dev.
    if (!writeFile(root / "sys/module/i2c_dev/initstate", "live\n")) {
        return fail(error, root.string() + ": cannot be written");
    }
    for (const auto& monitor : machine.monitors) {
        if (!writeMonitor(monitor, root))
            return fail(error, "the tree of bus " + std::to_string(monitor.bus) + " could not be written");
    }
    for (const auto& device : machine.hidDevices) {
        if (!writeHidrawTree(device, root, error)) return false;
    }
    return true;
}

// The USB device folder contains the interface, HID and hidraw folders, so removing it recursively
// takes them along. The two links and the /dev entry lie outside it and are listed separately.
// Folders shared with other devices, such as the USB host, are left out.
std::vector<fs::path> hidrawTreeEntries(const EmulatedHidDevice& device, const fs::path& root) {
    const std::string node = "hidraw" + std::to_string(device.node);
    return {root / "sys/class/hidraw" / node, root / "sys/bus/hid/devices" / hidName(device),
            root / usbDeviceFolder(device), root / "dev" / node};
}

// Bus 5 gives root/state/i2c-5.json. Build the path through this function so that every user of
// the state meets the same file.
fs::path busStateFile(const fs::path& root, int bus) {
    return root / "state" / ("i2c-" + std::to_string(bus) + ".json");
}

}  // namespace lumora::platform::emulated
