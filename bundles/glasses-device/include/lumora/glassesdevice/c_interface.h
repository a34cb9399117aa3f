#pragma once

#include <cstdint>

#include "lumora/glassesdevice/veyra_device.h"

// The work of the C entry points, over a given service, so that tests hand in their own. Texts are
// strdup copies, never null; nothing throws.
namespace lumora::glassesdevice::capi {

char* helloWorld();
std::int64_t init(VeyraDevice& service);
char* devices(VeyraDevice& service);
std::int64_t connect(VeyraDevice& service);
char* getEuler(VeyraDevice& service);
// The JSON of an orientation, or "unknown error" for one that is not finite.
char* eulerText(const EulerAngle& angle);
// A copy of "unknown error", for entries whose work failed.
char* unknownError();

}  // namespace lumora::glassesdevice::capi
