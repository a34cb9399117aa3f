// "UserConfig/CapabilityData.json" is a file of the user's data folder that another process or an
// editor may have cut short: any text must give the stored string of a monitor, or the string read
// from the monitor with the damaged file kept aside, never a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>

#include "lumora/monitor/capability_cache.h"
#include "lumora/platform/clock.h"
#include "lumora/platform/paths.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using lumora::sdk::CapabilityCache;
    // One scratch folder for the process, removed when it exits; its data folder is new for each input.
    static const lumora::platform::TemporaryFolder scratch("capability-cache-fuzz");
    const auto folder = scratch.path() / "data";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / CapabilityCache::kFolderName);
    {
        std::ofstream out(folder / CapabilityCache::kFolderName / CapabilityCache::kFileName,
                          std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    lumora::platform::ManualClock clock;
    const auto firmware = [] { return std::string("112"); };
    const auto fromMonitor = [] { return std::string("(prot(monitor)model(KR32U))"); };
    const auto first =
        CapabilityCache::capabilities(folder, "KR32U", "SN1", firmware, fromMonitor, nullptr, clock);
    // Whatever the file held, a string is now stored: a second call gives it without the monitor.
    const auto second = CapabilityCache::capabilities(
        folder, "KR32U", "SN1", firmware, [] { return std::string(); }, nullptr, clock);
    if (!first.empty() && second != first) std::abort();
    return 0;
}
