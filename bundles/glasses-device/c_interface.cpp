#include "lumora/glassesdevice/c_interface.h"

#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

namespace lumora::glassesdevice::capi {
namespace {

char* copy(const std::string& text) {
    char* result = ::strdup(text.c_str());
    // strdup fails only without memory; the host still gets a text it can free.
    return result ? result : ::strdup("");
}

}  // namespace

char* unknownError() { return copy("unknown error"); }

char* helloWorld() { return copy("Hello World"); }

std::int64_t init(VeyraDevice& service) {
    service.startService();
    return 0;
}

char* devices(VeyraDevice& service) {
    const DeviceList list = service.devicesDesc();
    const nlohmann::json json{{"count", list.ids.size()}, {"id", list.ids}};
    return copy(json.dump());
}

std::int64_t connect(VeyraDevice& service) { return service.connect() ? 0 : -1; }

char* eulerText(const EulerAngle& angle) {
    // The encoder would write null for these, which no host reads back as a number.
    if (!std::isfinite(angle.roll) || !std::isfinite(angle.pitch) || !std::isfinite(angle.yaw))
        return unknownError();
    const nlohmann::json json{{"roll", angle.roll}, {"pitch", angle.pitch}, {"yaw", angle.yaw}};
    return copy(json.dump());
}

char* getEuler(VeyraDevice& service) { return eulerText(service.getEuler()); }

}  // namespace lumora::glassesdevice::capi
