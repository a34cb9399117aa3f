// The user-defaults file is the user's to edit (and a crash may cut it short): any text must load or
// be refused, typed reads must not fault, a refused file is left as it was, and otherwise a value set
// afterwards is read back by the next process.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "lumora/platform/paths.h"
#include "lumora/platform/user_defaults.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using lumora::platform::JsonFileUserDefaults;
    // One scratch folder for the process, removed when it exits; its data folder is new for each input.
    static const lumora::platform::TemporaryFolder scratch("user-defaults-fuzz");
    const auto folder = scratch.path() / "data";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto file = folder / "user-defaults.json";
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    {
        JsonFileUserDefaults defaults(file);
        for (const char* key : {"themeOptionKey", "isAutoUpdate", "languageKey", "", "a"}) {
            defaults.value(key);
            defaults.boolValue(key);
            defaults.intValue(key);
            defaults.doubleValue(key);
            defaults.stringValue(key);
        }
        defaults.setString("fuzzKey", "set after load");
    }
    // A file that could not be read is never written over; any other takes the value.
    std::ifstream in(file, std::ios::binary);
    const std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const bool untouched = now == std::string(reinterpret_cast<const char*>(data), size);
    if (!untouched && JsonFileUserDefaults(file).stringValue("fuzzKey") != "set after load") std::abort();
    return 0;
}
