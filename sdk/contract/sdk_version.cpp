/*
 * Returns the version text that the build supplies as a macro.
 */
#include "lumora/contract/sdk_version.h"

#include "lumora_build_info.h"

namespace lumora::sdk {

const char* sdkVersionText() { return LUMORA_VERSION_TEXT; }

}  // namespace lumora::sdk
