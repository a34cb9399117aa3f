#include "shell/multiscreen_config.h"

#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "lumora/platform/paths.h"
#include "shell/text_match.h"

namespace lumora::multimonitor {

namespace {

using nlohmann::json;

// Each reader fails the whole decode on a missing member or a wrong JSON type.
bool readBool(const json& object, const char* key, bool& out) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_boolean()) {
        return false;
    }
    out = it->get<bool>();
    return true;
}

bool readInteger(const json& value, std::int64_t& out) {
    if (!value.is_number_integer()) {
        return false;
    }
    if (value.is_number_unsigned()) {
        const auto raw = value.get<std::uint64_t>();
        if (raw > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return false;
        }
        out = static_cast<std::int64_t>(raw);
        return true;
    }
    out = value.get<std::int64_t>();
    return true;
}

bool readIntegerMember(const json& object, const char* key, std::int64_t& out) {
    const auto it = object.find(key);
    return it != object.end() && readInteger(*it, out);
}

const json* objectMember(const json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_object() ? &*it : nullptr;
}

}  // namespace

std::filesystem::path configFilePath(const std::string& dataFolder) {
    return std::filesystem::path(dataFolder) / kConfigRelativePath;
}

std::optional<MultiScreenConfig> decodeConfig(const std::string& text) {
    const json root = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!root.is_object()) {
        return std::nullopt;  // also a parse failure, which yields a discarded value
    }
    const json* frame = objectMember(root, "multi_frame");
    const json* pip = objectMember(root, "pip_pbp");
    const json* kvm = objectMember(root, "kvm");
    if (frame == nullptr || pip == nullptr || kvm == nullptr) {
        return std::nullopt;
    }
    MultiScreenConfig config;
    const auto items = frame->find("selected_items");
    if (!readBool(*frame, "enable", config.multi_frame.enable) || items == frame->end() ||
        !items->is_array()) {
        return std::nullopt;
    }
    for (const auto& item : *items) {
        std::int64_t value = 0;
        if (!readInteger(item, value)) {
            return std::nullopt;
        }
        config.multi_frame.selected_items.insert(value);
    }
    if (!readBool(*pip, "enable", config.pip_pbp.enable) ||
        !readIntegerMember(*pip, "selected_items", config.pip_pbp.selected_items) ||
        !readBool(*kvm, "nimble_kvm", config.kvm.nimble_kvm) ||
        !readIntegerMember(*kvm, "hotkey", config.kvm.hotkey)) {
        return std::nullopt;
    }
    return config;
}

std::string encodeConfig(const MultiScreenConfig& config) {
    nlohmann::ordered_json root;
    root["multi_frame"]["enable"] = config.multi_frame.enable;
    root["multi_frame"]["selected_items"] = nlohmann::ordered_json::array();
    for (auto item : config.multi_frame.selected_items) {
        root["multi_frame"]["selected_items"].push_back(item);
    }
    root["pip_pbp"]["enable"] = config.pip_pbp.enable;
    root["pip_pbp"]["selected_items"] = config.pip_pbp.selected_items;
    root["kvm"]["nimble_kvm"] = config.kvm.nimble_kvm;
    root["kvm"]["hotkey"] = config.kvm.hotkey;
    return root.dump();
}

std::string describeConfig(const MultiScreenConfig& config) {
    auto flag = [](bool value) { return value ? std::string("true") : std::string("false"); };
    return "MultiScreenConfig(multi_frame: MultiFrame(enable: " + flag(config.multi_frame.enable) +
           ", selected_items: " + describeSet(config.multi_frame.selected_items) +
           "), pip_pbp: PIPPBP(enable: " + flag(config.pip_pbp.enable) +
           ", selected_items: " + std::to_string(config.pip_pbp.selected_items) +
           "), kvm: KVM(nimble_kvm: " + flag(config.kvm.nimble_kvm) +
           ", hotkey: " + std::to_string(config.kvm.hotkey) + "))";
}

std::optional<MultiScreenConfig> readUserConfig(const std::string& dataFolder) {
    if (dataFolder.empty()) {
        return std::nullopt;  // a relative path would read whatever the working folder holds
    }
    std::ifstream in(configFilePath(dataFolder), std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        return std::nullopt;
    }
    return decodeConfig(text.str());
}

std::optional<std::string> writeUserConfig(const MultiScreenConfig& config, const std::string& dataFolder,
                                           const ConfigFileWriter& writer) {
    if (dataFolder.empty()) {
        return std::nullopt;
    }
    const std::string text = encodeConfig(config);
    const auto path = configFilePath(dataFolder);
    const bool written = writer ? writer(path, text) : platform::writeFileAtomically(path, text);
    if (!written) {
        return std::nullopt;
    }
    return "Success to save JSON file to " + path.string() + ", String content: \n" + text;
}

}  // namespace lumora::multimonitor
