#include "simulated_state.h"

#include <cstdio>
#include <future>
#include <nlohmann/json.hpp>
#include <system_error>
#include <thread>

#include "lumora/platform/hex_digits.h"
#include "lumora/platform/latin1.h"
#include "lumora/platform/paths.h"
#include "lumora/platform/running_work.h"
#include "lumora/platform/shared_file.h"
#include "lumora/platform/stored_json.h"
#include "lumora/platform/utf8.h"

namespace lumora::sdk {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kStatePrefix = "Simulated screens: ";

constexpr const platform::StoredJsonBounds& kStateBounds = kSimulatedStateBounds;

// "10" or "0x10": one or two hexadecimal digits.
std::optional<std::uint8_t> parseCode(std::string_view text) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
    }
    if (text.empty() || text.size() > 2) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (const char c : text) {
        const int digit = platform::hexDigitValue(c);
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return static_cast<std::uint8_t>(value);
}

// A whole number 0-65535; floating-point numbers (1e10, 50.5) are refused, not converted.
std::optional<std::uint16_t> parseValue(const json& entry, const char* name) {
    const auto found = entry.find(name);
    if (found == entry.end() || !found->is_number_integer()) {
        return std::nullopt;
    }
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        return value <= 0xFFFF ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(value))
                               : std::nullopt;
    }
    const auto value = found->get<std::int64_t>();
    return value >= 0 && value <= 0xFFFF ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(value))
                                         : std::nullopt;
}

// "0A": the name of a code in the file and in log lines.
std::string codeName(std::uint8_t code) {
    constexpr const char* kDigits = "0123456789ABCDEF";
    return {kDigits[code >> 4u], kDigits[code & 0xFu]};
}

}  // namespace

std::optional<SimulatedStateFile> parseSimulatedState(std::string_view bytes) {
    const auto parsed = platform::parseStoredJson(bytes, kStateBounds);
    if (!parsed || !parsed->is_object()) {
        return std::nullopt;
    }
    SimulatedStateFile file;
    for (const auto& [key, entry] : parsed->items()) {
        if (!entry.is_object()) {
            file.refused.push_back("\"" + key + "\" is not an object of codes");
            continue;
        }
        auto& codes = file.monitors[key];
        for (const auto& [codeText, value] : entry.items()) {
            const auto code = parseCode(codeText);
            if (!code) {
                file.refused.push_back("\"" + key + "\": code \"" + codeText + "\" is not 00-FF");
                continue;
            }
            const auto current = value.is_object() ? parseValue(value, "current") : std::nullopt;
            const auto maximum = value.is_object() ? parseValue(value, "maximum") : std::nullopt;
            if (!current || !maximum) {
                file.refused.push_back("\"" + key + "\": code " + codeText +
                                       " needs a current value and a maximum of 0-65535");
                continue;
            }
            codes[*code] = {*current, *maximum};
        }
    }
    return file;
}

std::string simulatedStateText(const SimulatedStateTable& table) {
    json stored = json::object();
    for (const auto& [key, codes] : table) {
        json entry = json::object();
        for (const auto& [code, value] : codes) {
            entry[codeName(code)] = {{"current", value.current}, {"maximum", value.maximum}};
        }
        stored[key] = std::move(entry);
    }
    // Keys that are not UTF-8 are replaced rather than thrown over; simulatedStateKey() makes none.
    return stored.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::string simulatedStateKey(const std::string& source, const std::string& path) {
    std::string key = source + "|" + path;
    if (platform::isWellFormedUtf8(key)) {
        return key;
    }
    std::string text;
    for (const char c : key) {
        platform::appendLatin1AsUtf8(text, static_cast<std::uint8_t>(c));
    }
    return text;
}

SimulatedStateStore::SimulatedStateStore(fs::path file, platform::Clock& clock, Log log)
    : file_(std::move(file)), clock_(clock), log_(std::move(log)) {}

fs::path SimulatedStateStore::fileIn(const fs::path& dataFolder) {
    return dataFolder / "Simulation" / "SimulatedMonitorState.json";
}

void SimulatedStateStore::log(const std::string& line) const {
    if (log_) {
        log_(kStatePrefix + line);
    } else {
        std::fprintf(stderr, "%s%s\n", kStatePrefix, line.c_str());
    }
}

// Writers replace the file in one piece, so a sound one is read without waiting for the lock.
SimulatedStateTable SimulatedStateStore::load() {
    std::optional<SimulatedStateFile> parsed;
    const auto state = platform::loadSharedFile(
        file_, clock_,
        [&parsed](const std::string& bytes) {
            parsed = parseSimulatedState(bytes);
            return parsed.has_value();
        },
        [this](const std::string& line) { log(line); }, kStateBounds.bytes);
    if (state != platform::SharedFileState::read) {
        return {};
    }
    for (const auto& refused : parsed->refused) {
        log(file_.filename().string() + ": refused " + refused);
    }
    return std::move(parsed->monitors);
}

bool SimulatedStateStore::store(const std::string& key, std::uint8_t code,
                                platform::SimulatedVcpValue value) {
    std::error_code error;
    fs::create_directories(file_.parent_path(), error);
    std::optional<SimulatedStateFile> onDisk;
    return platform::mergeIntoSharedFile(
        file_, clock_,
        [&onDisk](const std::string& bytes) {
            onDisk = parseSimulatedState(bytes);
            return onDisk.has_value();
        },
        [&] {
            SimulatedStateTable table;
            if (onDisk) {
                for (const auto& refused : onDisk->refused) {
                    log(file_.filename().string() + ": refused " + refused);
                }
                table = std::move(onDisk->monitors);
            }
            table[key][code] = value;
            return simulatedStateText(table);
        },
        [&](const std::string& line) {
            log("cannot save VCP " + codeName(code) + " of " + key + ": " + line);
        },
        {}, kStateBounds.bytes);
}

std::shared_future<void> useStoredSimulatedState(
    std::shared_ptr<SimulatedStateStore> store, const std::string& source,
    std::vector<std::shared_ptr<platform::SimulatedMonitor>> monitors, std::function<void()> onSaveFailure) {
    std::vector<std::string> keys;
    for (const auto& monitor : monitors) {
        const std::string key = simulatedStateKey(source, monitor->path());
        monitor->setVcpSetObserver(
            [store, key, onSaveFailure](std::uint8_t code, platform::SimulatedVcpValue value) {
                if (!store->store(key, code, value) && onSaveFailure) {
                    onSaveFailure();
                }
            });
        keys.push_back(key);
    }
    // A promise's future, not std::async's: the reader holds the monitors, and each monitor holds the
    // future, so the reader may drop the last of them (the caller gone first, as a short command-line
    // run is). The last holder of an async future joins its thread, which there would be the reader
    // joining itself. The reader holds all it uses and ends on its own; a process that ends first
    // leaves the values unread, as it would never have asked for them.
    auto loaded = std::make_shared<std::promise<void>>();
    std::shared_future<void> ready = loaded->get_future().share();
    std::thread([store, keys, monitors, loaded]() mutable {
        const platform::RunningWork running("simulated monitor values");
        try {
            const SimulatedStateTable stored = store->load();
            for (std::size_t i = 0; i < monitors.size(); ++i) {
                if (const auto entry = stored.find(keys[i]); entry != stored.end()) {
                    for (const auto& [code, value] : entry->second) {
                        monitors[i]->setVcp(code, value);
                    }
                }
            }
        } catch (...) {
            // The monitors answer with their definitions' values; their exchanges are let go below.
        }
        loaded->set_value();
    }).detach();
    for (const auto& monitor : monitors) {
        monitor->holdExchangesUntil(ready);
    }
    return ready;
}

}  // namespace lumora::sdk
