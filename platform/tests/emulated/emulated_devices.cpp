// The emulated kernel devices of the backend tests, loaded with LD_PRELOAD. It answers, inside the
// process that loads it:
//  - /dev/i2c-N of the machine's monitors: open, the I2C_SLAVE, I2C_SLAVE_FORCE, I2C_FUNCS and
//    I2C_RDWR ioctls, and plain read/write after I2C_SLAVE, by a SimulatedMonitor (EDID at 0x50,
//    DDC/CI at 0x37); VCP values and counts live in root/state so separate processes share them;
//  - /dev/hidrawN of the machine's HID devices: input reports to read, output reports written, the
//    raw-info, descriptor and feature-report ioctls, by a SimulatedHIDDevice; unplugging through
//    lumora_emulated_hidraw_unplug() hangs the node up and removes its sysfs entries;
//  - /sys, read from root/sys, and the listing of /dev and a watch on it, from root/dev.
// Configured by LUMORA_EMULATED_SYSFS (the root folder emulated_machine wrote) and
// LUMORA_EMULATED_DEVICES (the machine definition); without them every call passes straight through.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

#include "emulated_machine.h"
#include "lumora/platform/sim/simulated_hid_service.h"

// C linkage keeps the names unmangled, so the dynamic linker binds a program's call to open or
// ioctl to the definition here. Default visibility keeps the symbol exported even in a build that
// hides symbols.
#define EMULATED_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

namespace fs = std::filesystem;
using namespace lumora::platform;
using namespace lumora::platform::emulated;

// Set while the emulation does its own file work, so that its calls reach the system unchanged.
thread_local int inside = 0;
// Raises the thread's counter for one scope. A counter rather than a flag lets guards nest: an
// inner guard's end must not switch the emulation back on while an outer one is still working.
// While it is above zero emulation() returns null, which also keeps library calls made with mutex_
// held from coming back and locking it again.
struct Inside {
    Inside() { ++inside; }
    ~Inside() { --inside; }
    Inside(const Inside&) = delete;
    Inside& operator=(const Inside&) = delete;
};

// RTLD_NEXT finds the definition that follows this library in the search order, normally the C
// library's. A plain call by name could bind to the interposed version instead.
template <typename F>
F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// Expands to the system's own function, so that REAL(close)(fd) reads like a call. Each use is a
// lambda of its own, with its own static pointer that is looked up the first time that use runs.
// It goes past the emulation whatever the value of `inside`; the Inside guard is for the calls
// that libraries make by themselves.
#define REAL(name)                                            \
    (*[] {                                                    \
        static const auto f = next<decltype(&::name)>(#name); \
        return f;                                             \
    }())

// Runs tasks at once: the emulated device hands input reports straight to the node's readers.
class ImmediateQueue final : public DispatchQueue {
public:
    // The task runs on the caller's thread before post returns, so it inherits the locks the
    // caller holds. The input report handler set in openHid counts on that.
    void post(Task task) override { task(); }
    void postAfter(std::chrono::milliseconds, Task task) override { task(); }
    bool isCurrent() const override { return false; }
};

// Device numbers reported by both fillDeviceStat and statx, which have to agree: /dev/i2c-3 is
// character device 89:3 whichever call asks.
constexpr int kI2CMajor = 89;
constexpr int kHidrawMajor = 244;

// State of one open descriptor, kept in i2cFiles_ under its number. A slave of 0 means that
// I2C_SLAVE has not been called yet, and i2cReadWrite refuses to transfer until it has.
struct I2CFile {
    int bus = 0;
    std::uint16_t slave = 0;
    // Eight bits wide, so it wraps at 256.
    std::uint8_t edidOffset = 0;  // where a plain read of the EDID chip goes on
    bool ddcci = true;            // false: the DDC/CI chip acknowledges nothing
    // Messages to the DDC/CI chip, acknowledged or not: what a request costs on the wire.
    std::int64_t ddcciWrites = 0;
    // transferMessage raises both counters; onBus compares them before and after an operation and
    // adds the difference to the shared state file.
    std::int64_t ddcciReads = 0;
};

// One hidraw node, shared by its openers in this process. The device is made by the first openHid
// and dropped by hidUnplug, so the open that follows a new plugging gets a new device without the
// old one's sent reports.
struct HidNode {
    std::shared_ptr<SimulatedHIDDevice> device;
    std::set<int> deviceEnds;  // the emulation's end of each opener's socket pair
    bool unplugged = false;
};

// The other half of an opener's socket pair. hidFiles_ is keyed by the end the program holds;
// deviceEnd is the end that forget closes along with it.
struct HidFile {
    int node = 0;
    int deviceEnd = -1;
};

// Path calls come in through resolve and then openI2C or openHid; descriptor calls ask isI2C or
// isHid first and then go to the matching operation. The root and the machine are const and read
// without a lock, while the maps change under mutex_. That mutex is not recursive, so a method
// that holds it must not call another that takes it.
class Emulation {
public:
    Emulation(fs::path root, EmulatedMachine machine)
        : root_(std::move(root)), machine_(std::move(machine)) {}

    const fs::path& root() const { return root_; }

    // The fake tree's path for a /sys path; empty when the path is not redirected. The kernel's own
    // facts about the machine (CPUs, cgroups) stay real.
    std::string sysPath(const char* path) const {
        // The character after the prefix has to end the path or be a slash: "/sys" and
        // "/sys/class" match, "/system" does not.
        if (strncmp(path, "/sys", 4) != 0 || (path[4] != '\0' && path[4] != '/')) return {};
        if (strncmp(path, "/sys/devices/system", 19) == 0 || strncmp(path, "/sys/fs", 7) == 0 ||
            strncmp(path, "/sys/kernel", 11) == 0) {
            return {};
        }
        // Joined as strings because the path is absolute: with fs::path the / operator would throw
        // the root away. Root "/tmp/m" and "/sys/class" give "/tmp/m/sys/class".
        return root_.string() + path;
    }

    // A bus number when the path is the node of an emulated monitor's bus, else -1.
    int i2cBus(const char* path) const {
        int bus = -1;
        char tail = 0;
        // The extra %c catches trailing text. "/dev/i2c-3" converts one item and passes,
        // "/dev/i2c-3x" converts two and is refused, and a path that does not match converts none.
        if (sscanf(path, "/dev/i2c-%d%c", &bus, &tail) != 1) return -1;
        // A bus without a monitor in the definition also gives -1, so its path goes on to the real
        // system.
        return machine_.monitorOnBus(bus) ? bus : -1;
    }

    // Gives the node number, -1 when the path is not an emulated node, or -2 when the node is
    // unplugged. Callers must keep the two negatives apart: -1 lets the call through to the
    // system, -2 makes it fail as for a missing file.
    int hidNode(const char* path) {
        int node = -1;
        char tail = 0;
        if (sscanf(path, "/dev/hidraw%d%c", &node, &tail) != 1 || !machine_.hidDevice(node)) return -1;
        std::lock_guard lock(mutex_);
        // Indexing creates the entry on the first question, with unplugged false, so a defined
        // node counts as plugged in from the start.
        return hidNodes_[node].unplugged ? -2 : node;
    }

    bool isI2C(int fd) {
        std::lock_guard lock(mutex_);
        return i2cFiles_.contains(fd);
    }
    bool isHid(int fd) {
        std::lock_guard lock(mutex_);
        return hidFiles_.contains(fd);
    }

    // `bus` must come from i2cBus, which has checked that the machine has a monitor there; the
    // pointer is used without a test.
    int openI2C(int bus) {
        if (machine_.monitorOnBus(bus)->accessDenied) {
            errno = EACCES;
            return -1;
        }
        // The eventfd only supplies a genuine descriptor number that the kernel will not hand out
        // twice while it is open. Its own contents are not used: reads, writes and ioctls on the
        // number are answered through i2cFiles_.
        const int fd = eventfd(0, EFD_CLOEXEC);
        if (fd < 0) return -1;
        std::lock_guard lock(mutex_);
        // Slave address and EDID offset start at 0 for each open, and the message counters keep
        // their default of 0.
        i2cFiles_[fd] = I2CFile{bus, 0, 0, machine_.monitorOnBus(bus)->ddcci};
        return fd;
    }

    int openHid(int node, int flags) {
        std::lock_guard lock(mutex_);
        auto& entry = hidNodes_[node];
        // resolve has already turned an unplugged node away with ENOENT. The second test catches
        // an unplug that happens between resolve and the lock taken here.
        if (entry.unplugged) {
            errno = ENODEV;
            return -1;
        }
        int ends[2];
        // SOCK_SEQPACKET keeps message boundaries, so one read returns one input report, as on a
        // real hidraw node. The program gets ends[0], which the system's own read and poll can
        // serve; the emulation keeps ends[1].
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) < 0) return -1;
        // O_NONBLOCK goes on the program's end alone. The emulation's end needs no such mode
        // because its sends pass MSG_DONTWAIT.
        if (flags & O_NONBLOCK) fcntl(ends[0], F_SETFL, O_NONBLOCK);
        const auto& definition = *machine_.hidDevice(node);
        if (!entry.device) {
            HIDDeviceInfo info;
            info.vendorId = definition.vendorId;
            info.productId = definition.productId;
            info.product = definition.name;
            info.path = "/dev/hidraw" + std::to_string(node);
            entry.device = std::make_shared<SimulatedHIDDevice>(info, std::make_shared<ImmediateQueue>());
            for (const auto& [id, bytes] : definition.featureReports)
                entry.device->answerFeatureReport(id, bytes);
            entry.device->open();
            // The handler looks up deviceEnds when a report arrives, so openers that come later
            // are served without setting it again. It must not lock mutex_: ImmediateQueue runs it
            // inside the call that sent the report, and locking again would hang the thread.
            entry.device->setInputReportHandler(
                HID_MAX_DESCRIPTOR_SIZE, [this, node](std::vector<std::uint8_t> report) {
                    // Called with mutex_ held by whoever sent the report.
                    for (const int end : hidNodes_[node].deviceEnds) {
                        // With MSG_DONTWAIT a reader that has let its socket fill up loses the
                        // report instead of blocking the sender while mutex_ is held. MSG_NOSIGNAL
                        // prevents SIGPIPE when the other end is already closed.
                        send(end, report.data(), report.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
                    }
                });
        }
        entry.deviceEnds.insert(ends[1]);
        hidFiles_[ends[0]] = HidFile{node, ends[1]};
        // The definition's reports go straight to the new socket rather than through the device,
        // so earlier openers do not receive them a second time. They are queued before the
        // descriptor is returned, and the first read finds them waiting.
        for (const auto& report : definition.inputReports) {
            send(ends[1], report.data(), report.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        }
        return ends[0];
    }

    // Called for a descriptor that is about to close. Most numbers are in neither map and nothing
    // happens. An entry left behind would make the next file that gets the same number look like a
    // device.
    void forget(int fd) {
        std::lock_guard lock(mutex_);
        i2cFiles_.erase(fd);
        const auto hid = hidFiles_.find(fd);
        if (hid == hidFiles_.end()) return;
        auto& node = hidNodes_[hid->second.node];
        // The end is closed only if it was still listed. hidUnplug closes the ends and clears the
        // set; closing the number again here could hit an unrelated file that has been given it
        // since.
        if (node.deviceEnds.erase(hid->second.deviceEnd) > 0) REAL(close)(hid->second.deviceEnd);
        hidFiles_.erase(hid);
    }

    // ---- I2C ----

    // One bus transaction on the fd's monitor with the shared state loaded before and stored after.
    template <typename Op>
    bool onBus(int fd, Op op) {
        // Held for the whole transaction, so threads of this process take turns before the lock
        // file makes processes do so.
        std::lock_guard lock(mutex_);
        auto file = i2cFiles_.find(fd);
        if (file == i2cFiles_.end()) return false;
        const int bus = file->second.bus;
        auto& monitor = monitors_[bus];
        // The definition file is read at the bus's first transaction. If that fails the pointer
        // stays null, the transfer fails and the next one tries again. Later openers of the bus
        // share the same monitor.
        if (!monitor) {
            std::string error;
            auto definition =
                SimulatedMonitorDefinition::fromFile(machine_.monitorOnBus(bus)->definitionFile, &error);
            if (!definition) {
                fprintf(stderr, "emulated devices: %s\n", error.c_str());
                return false;
            }
            monitor = std::make_shared<SimulatedMonitor>(std::move(*definition));
        }
        const auto stateFile = busStateFile(root_, bus);
        // The writers of every process take turns on a lock file beside the state, and the state is
        // replaced whole by a rename: a reader that takes no lock (a test, another process) sees the
        // old file or the new one, never a half-written one.
        const int lockFd =
            REAL(open)((stateFile.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        // Waits until the process that holds the lock has finished. If the lock file could not be
        // opened the transaction still runs, but its results are not stored.
        if (lockFd >= 0) flock(lockFd, LOCK_EX);
        // Opened only after the lock is held. Opened earlier, the descriptor could still refer to
        // a state that another process has replaced meanwhile, and storing the result would undo
        // that process's changes.
        const int stateFd = REAL(open)(stateFile.c_str(), O_RDONLY | O_CLOEXEC);
        const bool shared = stateFd >= 0;  // without a state file the bus keeps its values to itself
        nlohmann::json state = readState(stateFd);
        if (shared) REAL(close)(stateFd);
        // A missing "vcp" becomes null here, and both the loading and the storing below skip
        // anything that is not an object.
        auto& vcp = state["vcp"];
        if (vcp.is_object()) {
            // Another process may have changed values since the last transaction, so the file's
            // values overwrite the monitor's before the operation runs. Keys are hexadecimal: "10"
            // is code 0x10, decimal 16.
            for (const auto& [key, value] : vcp.items()) {
                monitor->setVcp(
                    static_cast<std::uint8_t>(std::stoi(key, nullptr, 16)),
                    {value.value("current", std::uint16_t{0}), value.value("maximum", std::uint16_t{0})});
            }
        }
        // The monitor's statistics count this process alone, while the file holds the sum over
        // processes, so only the growth during the operation is added. If the file says 5 vcpGets
        // and this monitor goes from 2 to 3, the file gets 6.
        const auto before = monitor->statistics();
        const auto writesBefore = file->second.ddcciWrites;
        const auto readsBefore = file->second.ddcciReads;
        bool edidFromStart = false;
        const bool ok = op(*monitor, file->second, edidFromStart);
        const auto after = monitor->statistics();
        if (vcp.is_object()) {
            // Writes back the codes the file already lists and adds no others. A code the monitor
            // does not know keeps the value from the file.
            for (auto& [key, value] : vcp.items()) {
                if (const auto now = monitor->vcp(static_cast<std::uint8_t>(std::stoi(key, nullptr, 16)))) {
                    value = {{"current", now->current}, {"maximum", now->maximum}};
                }
            }
        }
        // Adds to a total in the state; a key that is not there yet counts as 0.
        auto count = [&](const char* key, std::int64_t delta) {
            state[key] = state.value(key, std::int64_t{0}) + delta;
        };
        // Counts transactions that read the EDID from offset 0, at most one each. The monitor's
        // own statistic of the same name is stored as edidTransfers below, so the two totals can
        // differ.
        count("edidReads", edidFromStart ? 1 : 0);
        count("ddcciWrites", file->second.ddcciWrites - writesBefore);
        count("ddcciReads", file->second.ddcciReads - readsBefore);
        count("edidTransfers", after.edidReads - before.edidReads);
        count("vcpGets", after.vcpGets - before.vcpGets);
        auto& getsByCode = state["vcpGetsByCode"];
        if (!getsByCode.is_object()) getsByCode = nlohmann::json::object();
        for (const auto& [code, gets] : after.vcpGetsByCode) {
            const auto was = before.vcpGetsByCode.find(code);
            // A code seen for the first time in this operation is absent from the earlier snapshot
            // and counts from 0.
            const std::int64_t delta = gets - (was == before.vcpGetsByCode.end() ? 0 : was->second);
            if (delta == 0) continue;
            char key[3];
            // Two upper-case digits and the terminator fill the three bytes: code 0x0A becomes
            // "0A".
            std::snprintf(key, sizeof key, "%02X", code);
            getsByCode[key] = getsByCode.value(key, std::int64_t{0}) + delta;
        }
        count("vcpSets", after.vcpSets - before.vcpSets);
        count("capabilityRequests", after.capabilityRequests - before.capabilityRequests);
        count("rejectedFrames", after.rejectedFrames - before.rejectedFrames);
        // Stored only when there was a state file to begin with and the lock is held. Without the
        // lock another process's update could be overwritten.
        if (shared && lockFd >= 0) replaceState(stateFile, state.dump(2));
        if (lockFd >= 0) {
            // Released after the replacement, so the next process to get the lock opens the new
            // state.
            flock(lockFd, LOCK_UN);
            REAL(close)(lockFd);
        }
        return ok;
    }

    // Written to a temporary file in the same folder and swapped with the state; called under the
    // state's lock, so one temporary name serves every process. A failed write leaves the old state.
    // Swapped, not renamed over: ext4 starts writing a file renamed over another to disk at once, and
    // dropping the replaced file then waits for its own such write, half a millisecond or more a
    // transfer for state that lives no longer than the test. What was swapped out is removed unwritten.
    static void replaceState(const fs::path& stateFile, const std::string& text) {
        const std::string temporary = stateFile.string() + ".new";
        const int fd = REAL(open)(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return;
        std::size_t done = 0;
        while (done < text.size()) {
            const auto wrote = REAL(write)(fd, text.data() + done, text.size() - done);
            // An interrupted write is repeated from the same place; another error or a write of
            // nothing ends the loop with `done` short of the size, which marks the file
            // incomplete.
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) break;
            done += static_cast<std::size_t>(wrote);
        }
        // close comes first in the condition so that it runs even when the text is short. An error
        // that shows up only at close also makes the file count as incomplete.
        const bool complete = REAL(close)(fd) == 0 && done == text.size();
        if (complete &&
            ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, stateFile.c_str(), RENAME_EXCHANGE) == 0) {
            ::unlink(temporary.c_str());
            return;
        }
        // A file system that cannot swap (or a state that is not there) takes the plain rename.
        if (!complete || ::rename(temporary.c_str(), stateFile.c_str()) != 0) ::unlink(temporary.c_str());
    }

    static nlohmann::json readState(int fd) {
        if (fd < 0) return nlohmann::json::object();
        std::string text;
        char buffer[4096];
        // Reads at explicit offsets until the end or an error, so the state may be longer than the
        // buffer.
        for (off_t at = 0;;) {
            const auto got = pread(fd, buffer, sizeof buffer, at);
            if (got <= 0) break;
            text.append(buffer, static_cast<std::size_t>(got));
            at += got;
        }
        // Parsing without exceptions gives a discarded value for empty or malformed text. That is
        // not an object, so the caller gets an empty one and counts from zero.
        auto json = nlohmann::json::parse(text, nullptr, false);
        return json.is_object() ? json : nlohmann::json::object();
    }

    // I2C_RDWR: each message in order, as one transaction of the bus.
    int transfer(int fd, i2c_rdwr_ioctl_data* data) {
        if (!data || !data->msgs || data->nmsgs == 0 || data->nmsgs > I2C_RDWR_IOCTL_MAX_MSGS) {
            errno = EINVAL;
            return -1;
        }
        // One onBus call covers the whole list, so no other process can get between the write that
        // sets the EDID offset and the read that follows it. The first message that fails ends the
        // list; what earlier messages did stays done and counted.
        const bool ok = onBus(fd, [&](SimulatedMonitor& monitor, I2CFile& file, bool& edidFromStart) {
            for (unsigned i = 0; i < data->nmsgs; ++i) {
                const i2c_msg& part = data->msgs[i];
                if (!transferMessage(monitor, file, part.addr, (part.flags & I2C_M_RD) != 0, part.buf,
                                     part.len, edidFromStart)) {
                    return false;
                }
            }
            return true;
        });
        if (!ok) {
            errno = EREMOTEIO;
            return -1;
        }
        // On success I2C_RDWR returns the number of messages, not of bytes: an offset write
        // followed by a 128-byte read returns 2.
        return static_cast<int>(data->nmsgs);
    }

    // One message on the wire. A write to the EDID chip sets its offset; a read of it goes on from
    // there, as the memory's address counter does.
    static bool transferMessage(SimulatedMonitor& monitor, I2CFile& file, std::uint16_t chip, bool isRead,
                                std::uint8_t* buffer, std::size_t length, bool& edidFromStart) {
        // Chip addresses have seven bits here; anything above 0x7F fails the message.
        if (chip > 0x7F) return false;
        const auto address = static_cast<std::uint8_t>(chip);
        // Counted before the ddcci test below, so that a request to a chip that does not answer
        // still shows in the totals.
        if (address == kDDCCIChipAddress) ++(isRead ? file.ddcciReads : file.ddcciWrites);
        if (address == kDDCCIChipAddress && !file.ddcci) return false;
        if (isRead) {
            if (length == 0) return true;
            // Chips other than the EDID one have no running offset and are read from 0.
            const std::uint8_t offset = address == kEDIDChipAddress ? file.edidOffset : 0;
            if (address == kEDIDChipAddress && offset == 0) edidFromStart = true;
            if (!monitor.read(address, offset, std::span(buffer, length))) return false;
            // The cast wraps the offset: a read of 128 bytes from 0 leaves 128, and another 128
            // make 256, which becomes 0. The read after that starts at the beginning and sets
            // edidFromStart again.
            if (address == kEDIDChipAddress) file.edidOffset = static_cast<std::uint8_t>(offset + length);
            return true;
        }
        // A write without data only asks whether the chip acknowledges. It has to be settled
        // before the lines below read buffer[0]. A DDC/CI chip that is switched off has already
        // been refused above.
        if (length == 0) return !monitor.edid().empty() || address == kDDCCIChipAddress;
        if (address == kEDIDChipAddress) {
            // The first byte alone sets the offset; further bytes in the message are not used.
            file.edidOffset = buffer[0];
            return monitor.write(address, buffer[0], {});
        }
        // The first byte is passed as the register and the rest as data. The DDC/CI request 51 82
        // 01 10 AC arrives as register 0x51 with the four bytes 82 01 10 AC.
        return monitor.write(address, buffer[0], std::span<const std::uint8_t>(buffer + 1, length - 1));
    }

    // No lock around the whole switch: I2C_RDWR reaches onBus, which takes mutex_ itself and would
    // hang if it were already held here.
    int i2cIoctl(int fd, unsigned long request, void* argument) {
        switch (request) {
            case I2C_SLAVE:
            case I2C_SLAVE_FORCE: {
                // The ioctl passes the address itself in the place of a pointer, so it is
                // converted and never followed.
                const auto address = reinterpret_cast<unsigned long>(argument);
                if (address > 0x7F) {
                    errno = EINVAL;
                    return -1;
                }
                std::lock_guard lock(mutex_);
                i2cFiles_[fd].slave = static_cast<std::uint16_t>(address);
                return 0;
            }
            case I2C_FUNCS:
                *static_cast<unsigned long*>(argument) = I2C_FUNC_I2C | I2C_FUNC_SMBUS_EMUL;
                return 0;
            case I2C_RDWR:
                return transfer(fd, static_cast<i2c_rdwr_ioctl_data*>(argument));
            // Accepted without effect, since the emulated bus neither waits nor tries again.
            case I2C_TIMEOUT:
            case I2C_RETRIES:
                return 0;
            default:
                errno = ENOTTY;
                return -1;
        }
    }

    // Plain read and write, as a single message to the address set by I2C_SLAVE. Without an
    // address the transfer fails with the same EREMOTEIO as a chip that does not answer. There are
    // no partial results: it is the full count or -1.
    ssize_t i2cReadWrite(int fd, void* buffer, std::size_t count, bool isRead) {
        const bool ok = onBus(fd, [&](SimulatedMonitor& monitor, I2CFile& file, bool& edidFromStart) {
            return file.slave != 0 &&
                   transferMessage(monitor, file, file.slave, isRead, static_cast<std::uint8_t*>(buffer),
                                   count, edidFromStart);
        });
        if (!ok) {
            errno = EREMOTEIO;
            return -1;
        }
        return static_cast<ssize_t>(count);
    }

    // ---- hidraw ----

    int hidIoctl(int fd, unsigned long request, void* argument) {
        std::lock_guard lock(mutex_);
        // Counts on the caller having asked isHid first; the iterator is used without a test.
        const auto file = hidFiles_.find(fd);
        auto& node = hidNodes_[file->second.node];
        const auto& definition = *machine_.hidDevice(file->second.node);
        if (node.unplugged) {
            errno = ENODEV;
            return -1;
        }
        // Requests such as HIDIOCGFEATURE(len) carry the buffer length inside the request code,
        // and there is no other source for it. That is also why the switch looks at the request
        // number alone: the full code differs for each length.
        const auto size = _IOC_SIZE(request);
        auto* bytes = static_cast<std::uint8_t*>(argument);
        switch (_IOC_NR(request)) {
            case 0x01:  // HIDIOCGRDESCSIZE
                *static_cast<int*>(argument) = static_cast<int>(definition.descriptor.size());
                return 0;
            case 0x02: {  // HIDIOCGRDESC
                auto* descriptor = static_cast<hidraw_report_descriptor*>(argument);
                if (descriptor->size > HID_MAX_DESCRIPTOR_SIZE) {
                    errno = EINVAL;
                    return -1;
                }
                // The caller states in `size` how many bytes it wants, usually after
                // HIDIOCGRDESCSIZE. The smaller of that and the real descriptor is copied, and
                // `size` is left as it was.
                const auto copied = std::min<std::size_t>(descriptor->size, definition.descriptor.size());
                std::copy_n(definition.descriptor.begin(), copied, descriptor->value);
                return 0;
            }
            case 0x03: {  // HIDIOCGRAWINFO
                auto* info = static_cast<hidraw_devinfo*>(argument);
                info->bustype = definition.busType;
                // The kernel's struct has signed 16-bit fields. The bits stay the same, so an id
                // of 0xC000 reads as -16384 until the caller casts it back.
                info->vendor = static_cast<__s16>(definition.vendorId);
                info->product = static_cast<__s16>(definition.productId);
                return 0;
            }
            case 0x04:    // HIDIOCGRAWNAME(len)
            case 0x05: {  // HIDIOCGRAWPHYS(len)
                // The physical path is made up from the node number, so it differs between nodes:
                // node 0 gives "usb-0000:00:14.0-1/input0".
                const std::string text =
                    _IOC_NR(request) == 0x04
                        ? definition.name
                        : "usb-0000:00:14.0-" + std::to_string(definition.node + 1) + "/input0";
                if (size == 0) return 0;
                // One byte is kept for the terminator, and the result counts it. A name of 4
                // characters returns 5 with a large buffer; with a length of 3, two characters are
                // copied and 3 is returned.
                const auto copied = std::min<std::size_t>(text.size(), size - 1);
                std::memcpy(bytes, text.data(), copied);
                bytes[copied] = 0;
                return static_cast<int>(copied + 1);
            }
            case 0x06: {  // HIDIOCSFEATURE(len)
                if (size == 0 || !node.device->setReport(HIDReportType::feature,
                                                         std::vector<std::uint8_t>(bytes, bytes + size))) {
                    errno = EIO;
                    return -1;
                }
                return static_cast<int>(size);
            }
            case 0x07: {  // HIDIOCGFEATURE(len)
                // The buffer serves both ways: its first byte names the report wanted, and the
                // answer is written over it. An empty buffer is refused before that byte is read.
                const auto got = size == 0 ? std::nullopt
                                           : node.device->getReport(HIDReportType::feature, bytes[0],
                                                                    std::span(bytes, size));
                if (!got) {
                    errno = EIO;
                    return -1;
                }
                return static_cast<int>(*got);
            }
            default:
                errno = ENOTTY;
                return -1;
        }
    }

    ssize_t hidWrite(int fd, const void* buffer, std::size_t count) {
        std::lock_guard lock(mutex_);
        auto& node = hidNodes_[hidFiles_[fd].node];
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        if (node.unplugged) {
            errno = ENODEV;
            return -1;
        }
        // The device takes the report under mutex_. If it answers with an input report at once,
        // the handler sends it to the openers within this same call.
        if (count == 0 ||
            !node.device->setReport(HIDReportType::output, std::vector<std::uint8_t>(bytes, bytes + count))) {
            errno = EIO;
            return -1;
        }
        return static_cast<ssize_t>(count);
    }

    // ---- control ----

    int hidInput(int node, const std::uint8_t* data, std::size_t size) {
        std::lock_guard lock(mutex_);
        // Looked up with find, so asking about an unknown node does not create an entry for it.
        const auto found = hidNodes_.find(node);
        if (found == hidNodes_.end() || !found->second.device || found->second.unplugged ||
            found->second.deviceEnds.empty()) {
            return 0;
        }
        // Reaches the sockets through the handler set in openHid. The 1 returned means that the
        // report was handed over, not that every reader had room for it.
        found->second.device->sendInputReport(std::vector<std::uint8_t>(data, data + size));
        return 1;
    }

    long hidSent(int node, std::size_t index, int* type, std::uint8_t* buffer, std::size_t capacity) {
        std::lock_guard lock(mutex_);
        const auto found = hidNodes_.find(node);
        if (found == hidNodes_.end() || !found->second.device) return -1;
        // The list belongs to the current device, so an unplug discards it and the index starts
        // again from 0 with the next device.
        const auto sent = found->second.device->sentReports();
        if (index >= sent.size()) return -1;
        if (type) *type = sent[index].type == HIDReportType::output ? 1 : 2;
        const auto& bytes = sent[index].bytes;
        std::copy_n(bytes.begin(), std::min(capacity, bytes.size()), buffer);
        // The full length, even when less was copied: a 64-byte report with a capacity of 16
        // copies 16 bytes and returns 64, which tells the caller that it was cut.
        return static_cast<long>(bytes.size());
    }

    int hidUnplug(int node) {
        const auto* definition = machine_.hidDevice(node);
        if (!definition) return 0;
        std::lock_guard lock(mutex_);
        auto& entry = hidNodes_[node];
        entry.unplugged = true;
        for (const int end : entry.deviceEnds) {
            // Shutting down both directions is what wakes a program that is reading or polling its
            // end. The program's descriptor stays open and in hidFiles_, so its later writes and
            // ioctls fail with ENODEV until it closes it.
            shutdown(end, SHUT_RDWR);
            REAL(close)(end);
        }
        // Emptied so that forget does not close these numbers a second time.
        entry.deviceEnds.clear();
        entry.device.reset();
        std::error_code code;
        // The error code overload is used so that an entry that cannot be removed does not throw;
        // the node counts as unplugged either way.
        for (const auto& path : hidrawTreeEntries(*definition, root_)) fs::remove_all(path, code);
        return 1;
    }

    int hidPlug(int node) {
        const auto* definition = machine_.hidDevice(node);
        if (!definition) return 0;
        std::lock_guard lock(mutex_);
        // The tree is written before the flag changes, so a failure leaves the node unplugged. The
        // device itself is made by the next openHid.
        if (!writeHidrawTree(*definition, root_, nullptr)) return 0;
        hidNodes_[node].unplugged = false;
        return 1;
    }

private:
    const fs::path root_;
    const EmulatedMachine machine_;
    // Guards the four maps below and what they hold.
    std::mutex mutex_;
    std::map<int, I2CFile> i2cFiles_;
    std::map<int, HidFile> hidFiles_;
    std::map<int, HidNode> hidNodes_;
    // By bus number and shared by this process's openers. The monitor outlives a close, so its
    // statistics keep growing over the life of the process.
    std::map<int, std::shared_ptr<SimulatedMonitor>> monitors_;
};

Emulation* emulation() {
    // Has to come before the static below. Loading the machine opens files, and those opens come
    // back here on the same thread; entering the initialisation again while it is still running is
    // undefined and may hang.
    if (inside > 0) return nullptr;
    static Emulation* const instance = []() -> Emulation* {
        Inside guard;
        const char* root = getenv("LUMORA_EMULATED_SYSFS");
        const char* devices = getenv("LUMORA_EMULATED_DEVICES");
        // An empty variable counts as unset.
        if (!root || !*root || !devices || !*devices) return nullptr;
        std::string error;
        // The initialisation runs once, so a definition that cannot be loaded is reported a single
        // time and the process then works on the real system. A monitor's own file is read later,
        // in onBus.
        auto machine = EmulatedMachine::fromFile(devices, &error, EmulatedMachine::Definitions::later);
        if (!machine) {
            fprintf(stderr, "emulated devices: %s\n", error.c_str());
            return nullptr;
        }
        // Kept for the process's life: interposed calls may come until the very end.
        return new Emulation(fs::absolute(root), std::move(*machine));
    }();
    return instance;
}

// What an intercepted path call works on: an emulated node, a redirected path or the path itself.
struct Target {
    int bus = -1;
    int hidNode = -1;  // -2: the node was unplugged
    std::string path;  // the path to hand to the system
};

// `dirfd` and `path` as one absolute path when the call names one of ours through a folder fd.
std::string absoluteOf(int dirfd, const char* path) {
    // Absolute and empty paths, and those relative to the current folder, come back unchanged.
    if (!path || path[0] == '/' || dirfd == AT_FDCWD || path[0] == '\0') return path ? path : "";
    char link[64];
    char folder[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
    // readlink writes no terminator; one byte is held back so that it can be added below.
    const auto length = REAL(readlink)(link, folder, sizeof folder - 1);
    if (length <= 0) return {};
    folder[length] = 0;
    // Only descriptors of "/" and "/dev" are joined: a /dev descriptor with "i2c-3" gives
    // "/dev/i2c-3". For other folders the empty result leaves the call as it is, which also suits
    // a descriptor inside the fake tree, since the system already resolves names from there.
    if (strcmp(folder, "/") == 0) return std::string("/") + path;
    if (strcmp(folder, "/dev") == 0) return std::string("/dev/") + path;
    return {};
}

// Sorts a path into one of the kinds of Target, device nodes first and then /sys. A target left at
// its defaults means that the call goes on unchanged. `listing` is set by calls that list or watch
// a folder; for them alone /dev becomes the fake tree's dev folder. It takes mutex_ through
// hidNode, so it must not run with that lock held and the emulation active.
Target resolve(Emulation* emulation, int dirfd, const char* path, bool listing = false) {
    Target target;
    if (!emulation || !path) return target;
    Inside guard;
    const std::string absolute = absoluteOf(dirfd, path);
    if (absolute.empty()) return target;
    target.bus = emulation->i2cBus(absolute.c_str());
    if (target.bus >= 0) return target;
    target.hidNode = emulation->hidNode(absolute.c_str());
    if (target.hidNode != -1) return target;
    if (auto mapped = emulation->sysPath(absolute.c_str()); !mapped.empty()) {
        target.path = std::move(mapped);
    } else if (listing && (absolute == "/dev" || absolute == "/dev/")) {
        target.path = (emulation->root() / "dev").string();
    } else if (absolute != path) {
        return target;  // a folder fd of ours but no emulated name: the call goes on unchanged
    }
    return target;
}

bool redirected(const Target& target) { return !target.path.empty(); }

// Expects a target for which isNode or isGone holds. An unplugged node fails with ENOENT, as its
// name would no longer exist in /dev.
int openTarget(Emulation* emulation, const Target& target, int flags) {
    Inside guard;
    if (target.bus >= 0) return emulation->openI2C(target.bus);
    if (target.hidNode == -2) {
        errno = ENOENT;
        return -1;
    }
    return emulation->openHid(target.hidNode, flags);
}

// Just enough for a caller to recognise a character device and its number. The remaining fields
// are zero, among them inode, owner and times.
void fillDeviceStat(const Target& target, struct stat* buffer) {
    memset(buffer, 0, sizeof *buffer);
    buffer->st_mode = S_IFCHR | 0666;
    buffer->st_rdev =
        target.bus >= 0 ? makedev(kI2CMajor, target.bus) : makedev(kHidrawMajor, target.hidNode);
    buffer->st_nlink = 1;
    buffer->st_blksize = 4096;
}

bool isNode(const Target& target) { return target.bus >= 0 || target.hidNode >= 0; }
bool isGone(const Target& target) { return target.hidNode == -2; }

// The fake tree's folder replaced by "/" in a resolved path, so callers see /sys paths.
void unmap(Emulation* emulation, char* resolved) {
    if (!emulation || !resolved) return;
    const std::string root = emulation->root().string();
    if (strncmp(resolved, root.c_str(), root.size()) == 0 &&
        strncmp(resolved + root.size(), "/sys", 4) == 0) {
        // The two ranges overlap, so memmove is needed, and the extra byte moves the terminator
        // too. "/tmp/m/sys/class" becomes "/sys/class" in the same buffer, which it cannot
        // outgrow.
        memmove(resolved, resolved + root.size(), strlen(resolved + root.size()) + 1);
    }
}

mode_t modeOf(int flags, va_list arguments) {
    // The mode argument exists only when the flags ask for a new file; reading it otherwise is
    // undefined. O_TMPFILE includes the O_DIRECTORY bit, so the whole mask is compared, or opening
    // a plain folder would look like creating a file.
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(arguments, int))
                                                                 : 0;
}

// The common path of the open family. /dev counts as a listing only when O_DIRECTORY is given. A
// redirected path is absolute, so the caller's folder descriptor is replaced by AT_FDCWD.
int openAt(int dirfd, const char* path, int flags, mode_t mode) {
    auto* self = emulation();
    const auto target = resolve(self, dirfd, path, (flags & O_DIRECTORY) != 0);
    if (isNode(target) || isGone(target)) return openTarget(self, target, flags);
    if (redirected(target)) return REAL(openat)(AT_FDCWD, target.path.c_str(), flags, mode);
    return REAL(openat)(dirfd, path, flags, mode);
}

// The common path of the stat family. `flags` carries AT_SYMLINK_NOFOLLOW for the lstat variants,
// so links inside the fake tree are reported as links, as sysfs would.
int statAt(int dirfd, const char* path, struct stat* buffer, int flags) {
    auto* self = emulation();
    const auto target = resolve(self, dirfd, path);
    if (isNode(target)) {
        fillDeviceStat(target, buffer);
        return 0;
    }
    if (isGone(target)) {
        errno = ENOENT;
        return -1;
    }
    if (redirected(target)) return REAL(fstatat)(AT_FDCWD, target.path.c_str(), buffer, flags);
    return REAL(fstatat)(dirfd, path, buffer, flags);
}

}  // namespace

// ---- the interposed C library calls ----

EMULATED_EXPORT int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return openAt(AT_FDCWD, path, flags, mode);
}

EMULATED_EXPORT int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return openAt(AT_FDCWD, path, flags, mode);
}

EMULATED_EXPORT int openat(int dirfd, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return openAt(dirfd, path, flags, mode);
}

EMULATED_EXPORT int openat64(int dirfd, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return openAt(dirfd, path, flags, mode);
}

// glibc's headers turn open calls without a mode into these names when _FORTIFY_SOURCE is on.
// Programs built that way would miss the emulation without them.
EMULATED_EXPORT int __open_2(const char* path, int flags) { return openAt(AT_FDCWD, path, flags, 0); }
EMULATED_EXPORT int __open64_2(const char* path, int flags) { return openAt(AT_FDCWD, path, flags, 0); }
EMULATED_EXPORT int __openat_2(int dirfd, const char* path, int flags) {
    return openAt(dirfd, path, flags, 0);
}
EMULATED_EXPORT int __openat64_2(int dirfd, const char* path, int flags) {
    return openAt(dirfd, path, flags, 0);
}

// Interposed separately because glibc's fopen opens its file internally, without going through the
// exported open. Only /sys paths are redirected here; the path of a device node is handed on as it
// is.
EMULATED_EXPORT FILE* fopen(const char* path, const char* mode) {
    const auto target = resolve(emulation(), AT_FDCWD, path);
    return REAL(fopen)(redirected(target) ? target.path.c_str() : path, mode);
}

EMULATED_EXPORT FILE* fopen64(const char* path, const char* mode) {
    const auto target = resolve(emulation(), AT_FDCWD, path);
    return REAL(fopen64)(redirected(target) ? target.path.c_str() : path, mode);
}

EMULATED_EXPORT int close(int fd) {
    if (auto* self = emulation()) {
        Inside guard;
        // Forgotten before the real close. The other way round, another thread could be given the
        // same number by a new open in between, and its entry would be erased.
        self->forget(fd);
    }
    return REAL(close)(fd);
}

// HID descriptors need no case here: their input reports already wait in the socket, and the
// system's read, blocking or not, takes them from there.
EMULATED_EXPORT ssize_t read(int fd, void* buffer, size_t count) {
    auto* self = emulation();
    if (self && self->isI2C(fd)) {
        Inside guard;
        return self->i2cReadWrite(fd, buffer, count, true);
    }
    return REAL(read)(fd, buffer, count);
}

EMULATED_EXPORT ssize_t write(int fd, const void* buffer, size_t count) {
    auto* self = emulation();
    if (self && self->isI2C(fd)) {
        Inside guard;
        // The cast is there because i2cReadWrite serves both directions with one pointer type. For
        // a write the bytes are only read.
        return self->i2cReadWrite(fd, const_cast<void*>(buffer), count, false);
    }
    if (self && self->isHid(fd)) {
        Inside guard;
        return self->hidWrite(fd, buffer, count);
    }
    return REAL(write)(fd, buffer, count);
}

EMULATED_EXPORT int ioctl(int fd, unsigned long request, ...) noexcept {
    va_list arguments;
    va_start(arguments, request);
    // Fetched as a pointer whatever the request is, and passed on untouched when the descriptor is
    // not ours.
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    auto* self = emulation();
    if (self && self->isI2C(fd)) {
        Inside guard;
        return self->i2cIoctl(fd, request, argument);
    }
    if (self && self->isHid(fd)) {
        Inside guard;
        return self->hidIoctl(fd, request, argument);
    }
    return REAL(ioctl)(fd, request, argument);
}

EMULATED_EXPORT int stat(const char* path, struct stat* buffer) noexcept {
    return statAt(AT_FDCWD, path, buffer, 0);
}
EMULATED_EXPORT int stat64(const char* path, struct stat64* buffer) noexcept {
    // The cast relies on struct stat and struct stat64 having the same layout, as they do on
    // 64-bit Linux.
    return statAt(AT_FDCWD, path, reinterpret_cast<struct stat*>(buffer), 0);
}
EMULATED_EXPORT int lstat(const char* path, struct stat* buffer) noexcept {
    return statAt(AT_FDCWD, path, buffer, AT_SYMLINK_NOFOLLOW);
}
EMULATED_EXPORT int lstat64(const char* path, struct stat64* buffer) noexcept {
    return statAt(AT_FDCWD, path, reinterpret_cast<struct stat*>(buffer), AT_SYMLINK_NOFOLLOW);
}
EMULATED_EXPORT int fstatat(int dirfd, const char* path, struct stat* buffer, int flags) noexcept {
    return statAt(dirfd, path, buffer, flags);
}
EMULATED_EXPORT int fstatat64(int dirfd, const char* path, struct stat64* buffer, int flags) noexcept {
    return statAt(dirfd, path, reinterpret_cast<struct stat*>(buffer), flags);
}

EMULATED_EXPORT int statx(int dirfd, const char* path, int flags, unsigned int mask,
                          struct statx* buffer) noexcept {
    auto* self = emulation();
    const auto target = resolve(self, dirfd, path);
    if (isNode(target)) {
        memset(buffer, 0, sizeof *buffer);
        // The mask tells the caller which fields are filled in. The device numbers set below have
        // no mask bit of their own.
        buffer->stx_mask = STATX_TYPE | STATX_MODE;
        buffer->stx_mode = S_IFCHR | 0666;
        buffer->stx_rdev_major = target.bus >= 0 ? kI2CMajor : kHidrawMajor;
        buffer->stx_rdev_minor = static_cast<unsigned>(target.bus >= 0 ? target.bus : target.hidNode);
        return 0;
    }
    if (isGone(target)) {
        errno = ENOENT;
        return -1;
    }
    if (redirected(target)) return REAL(statx)(AT_FDCWD, target.path.c_str(), flags, mask, buffer);
    return REAL(statx)(dirfd, path, flags, mask, buffer);
}

EMULATED_EXPORT int access(const char* path, int how) noexcept {
    const auto target = resolve(emulation(), AT_FDCWD, path);
    // The node exists and grants whatever `how` asks for; a monitor marked accessDenied refuses at
    // open.
    if (isNode(target)) return 0;
    if (isGone(target)) {
        errno = ENOENT;
        return -1;
    }
    return REAL(access)(redirected(target) ? target.path.c_str() : path, how);
}

EMULATED_EXPORT int faccessat(int dirfd, const char* path, int how, int flags) noexcept {
    const auto target = resolve(emulation(), dirfd, path);
    if (isNode(target)) return 0;
    if (isGone(target)) {
        errno = ENOENT;
        return -1;
    }
    if (redirected(target)) return REAL(faccessat)(AT_FDCWD, target.path.c_str(), how, flags);
    return REAL(faccessat)(dirfd, path, how, flags);
}

EMULATED_EXPORT DIR* opendir(const char* path) {
    // Passing true for `listing` makes /dev show the fake tree's nodes instead of the machine's
    // own.
    const auto target = resolve(emulation(), AT_FDCWD, path, true);
    return REAL(opendir)(redirected(target) ? target.path.c_str() : path);
}

// A watch on /dev watches the fake tree's dev folder, where plugging writes and unplugging removes nodes.
EMULATED_EXPORT int inotify_add_watch(int fd, const char* path, uint32_t mask) noexcept {
    const auto target = resolve(emulation(), AT_FDCWD, path, true);
    return REAL(inotify_add_watch)(fd, redirected(target) ? target.path.c_str() : path, mask);
}

// Needs its own version because glibc's scandir opens the folder internally and would not pass
// through the opendir above.
EMULATED_EXPORT int scandir(const char* path, struct dirent*** names, int (*filter)(const struct dirent*),
                            int (*compare)(const struct dirent**, const struct dirent**)) {
    const auto target = resolve(emulation(), AT_FDCWD, path, true);
    return REAL(scandir)(redirected(target) ? target.path.c_str() : path, names, filter, compare);
}

EMULATED_EXPORT int scandir64(const char* path, struct dirent64*** names,
                              int (*filter)(const struct dirent64*),
                              int (*compare)(const struct dirent64**, const struct dirent64**)) {
    const auto target = resolve(emulation(), AT_FDCWD, path, true);
    return REAL(scandir64)(redirected(target) ? target.path.c_str() : path, names, filter, compare);
}

EMULATED_EXPORT char* realpath(const char* path, char* resolved) noexcept {
    auto* self = emulation();
    const auto target = resolve(self, AT_FDCWD, path);
    char* result = REAL(realpath)(redirected(target) ? target.path.c_str() : path, resolved);
    // Links are resolved inside the fake tree, so the result starts with its root until unmap cuts
    // that off. It is changed in place, so a buffer that realpath allocated keeps its address and
    // the caller can free it as usual.
    if (redirected(target)) unmap(self, result);
    return result;
}

// The name glibc's fortified headers use for realpath; going through the version above gives these
// callers the same mapping.
EMULATED_EXPORT char* __realpath_chk(const char* path, char* resolved, size_t) noexcept {
    return realpath(path, resolved);
}

EMULATED_EXPORT ssize_t readlink(const char* path, char* buffer, size_t size) noexcept {
    const auto target = resolve(emulation(), AT_FDCWD, path);
    // The link's text is returned as the fake tree stores it; unlike realpath, nothing is cut off.
    return REAL(readlink)(redirected(target) ? target.path.c_str() : path, buffer, size);
}

EMULATED_EXPORT ssize_t readlinkat(int dirfd, const char* path, char* buffer, size_t size) noexcept {
    const auto target = resolve(emulation(), dirfd, path);
    if (redirected(target)) return REAL(readlinkat)(AT_FDCWD, target.path.c_str(), buffer, size);
    return REAL(readlinkat)(dirfd, path, buffer, size);
}

// Folders of the fake tree are sysfs to whoever asks (udev refuses a device on any other file system).
namespace {

// What statfs reports as f_type on a real sysfs mount.
constexpr long kSysfsMagic = 0x62656572;

bool inFakeSys(Emulation* self, const std::string& path) {
    if (!self) return false;
    const std::string sys = (self->root() / "sys").string();
    // Compares whole path components: with root "/tmp/m", "/tmp/m/sys" and "/tmp/m/sys/class"
    // match, while "/tmp/m/system" and "/tmp/m/dev" do not.
    return path.compare(0, sys.size(), sys) == 0 && (path.size() == sys.size() || path[sys.size()] == '/');
}

std::string pathOfFd(int fd) {
    Inside guard;
    char link[64];
    char target[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const auto length = REAL(readlink)(link, target, sizeof target - 1);
    // A failed lookup gives an empty path, which inFakeSys does not match, so the real file system
    // type stands.
    if (length <= 0) return {};
    return std::string(target, static_cast<std::size_t>(length));
}

}  // namespace

EMULATED_EXPORT int fstatfs(int fd, struct statfs* buffer) noexcept {
    const int result = REAL(fstatfs)(fd, buffer);
    // A descriptor carries no trace of having been redirected, so its path is looked up again. The
    // system has already filled the buffer with the figures of the file system that holds the fake
    // tree; only the type is changed.
    if (result == 0 && inFakeSys(emulation(), pathOfFd(fd))) buffer->f_type = kSysfsMagic;
    return result;
}

EMULATED_EXPORT int fstatfs64(int fd, struct statfs64* buffer) noexcept {
    const int result = REAL(fstatfs64)(fd, buffer);
    if (result == 0 && inFakeSys(emulation(), pathOfFd(fd))) buffer->f_type = kSysfsMagic;
    return result;
}

EMULATED_EXPORT int statfs(const char* path, struct statfs* buffer) noexcept {
    const auto target = resolve(emulation(), AT_FDCWD, path);
    const int result = REAL(statfs)(redirected(target) ? target.path.c_str() : path, buffer);
    // Without `listing` resolve redirects nothing but /sys, so a redirected path is known to lie
    // in the fake sysfs.
    if (result == 0 && redirected(target)) buffer->f_type = kSysfsMagic;
    return result;
}

EMULATED_EXPORT int statfs64(const char* path, struct statfs64* buffer) noexcept {
    const auto target = resolve(emulation(), AT_FDCWD, path);
    const int result = REAL(statfs64)(redirected(target) ? target.path.c_str() : path, buffer);
    if (result == 0 && redirected(target)) buffer->f_type = kSysfsMagic;
    return result;
}

// ---- for emulated-machine, which opens this library rather than linking the platform layer ----

// Writes the fake tree of the machine defined in `machineFile` under `root` (see writeEmulatedTree);
// 1 on success, else 0 with the reason in `error`.
EMULATED_EXPORT int lumora_emulated_write_tree(const char* root, const char* machineFile, char* error,
                                               size_t capacity) {
    // Keeps the file work below on the real system, even in a process that has the emulation
    // configured.
    Inside guard;
    std::string reason;
    const auto machine = EmulatedMachine::fromFile(machineFile, &reason);
    if (machine && writeEmulatedTree(*machine, root, &reason)) return 1;
    // The reason comes from whichever step failed, and is cut to fit the caller's buffer with its
    // terminator.
    if (error && capacity > 0) snprintf(error, capacity, "%s", reason.c_str());
    return 0;
}

// ---- control, for tests in the same process (look them up with dlsym(RTLD_DEFAULT, ...)) ----

// Sends an input report from hidraw<node> to every opener; 0 when the node is not open.
EMULATED_EXPORT int lumora_emulated_hidraw_input(int node, const unsigned char* data, size_t size) {
    // Asked before the guard goes up, since emulation() returns null under a guard. The same order
    // holds in the control functions below.
    auto* self = emulation();
    if (!self) return 0;
    Inside guard;
    return self->hidInput(node, data, size);
}

// The index-th report sent to hidraw<node>: its length (bytes copied up to capacity) and its type
// (1 output, 2 feature), or -1 when there is none.
EMULATED_EXPORT long lumora_emulated_hidraw_sent(int node, size_t index, int* type, unsigned char* buffer,
                                                 size_t capacity) {
    auto* self = emulation();
    if (!self) return -1;
    Inside guard;
    return self->hidSent(node, index, type, buffer, capacity);
}

// Unplugs hidraw<node>: its openers see a hang-up, its sysfs entries go; 1 on success.
EMULATED_EXPORT int lumora_emulated_hidraw_unplug(int node) {
    auto* self = emulation();
    if (!self) return 0;
    Inside guard;
    return self->hidUnplug(node);
}

// Plugs hidraw<node> in again (a fresh device); 1 on success.
EMULATED_EXPORT int lumora_emulated_hidraw_plug(int node) {
    auto* self = emulation();
    if (!self) return 0;
    Inside guard;
    return self->hidPlug(node);
}
