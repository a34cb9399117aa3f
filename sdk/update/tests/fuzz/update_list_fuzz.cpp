// The update list is a download from the network: any text must give packages or nothing; the
// versions it names must compare as an order (antisymmetric, each equal to itself), and an installer
// file name taken from a download address must stay a plain name inside its folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "download_folder.h"
#include "lumora/update/software_update_model.h"

namespace {

int sign(int value) { return (value > 0) - (value < 0); }

void checkName(const std::string& path) {
    const auto name = lumora::sdk::update_detail::installerFileName(path);
    if (name && (name->empty() || *name == "." || *name == ".." || name->find('/') != std::string::npos ||
                 name->find('\0') != std::string::npos)) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumora::sdk;
    const std::string text(reinterpret_cast<const char*>(data), size);
    checkName(text);
    const auto list = parseUpdateList(text);
    if (!list) return 0;
    for (const auto& left : *list) {
        checkName(left.downloadURL);
        if (compareVersions(left.version, left.version) != 0) std::abort();
        for (const auto& right : *list) {
            if (sign(compareVersions(left.version, right.version)) !=
                -sign(compareVersions(right.version, left.version))) {
                std::abort();
            }
        }
        std::hash<SoftwareUpdateModel>{}(left);
        if (parseUpdateList(std::string("[").append(left.toJson()).append("]")) !=
            std::vector<SoftwareUpdateModel>{left})
            std::abort();
    }
    return 0;
}
