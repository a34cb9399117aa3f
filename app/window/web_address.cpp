#include "lumora/app/web_address.h"

#include "lumora/contract/web_address.h"

namespace lumora::app {

// The check lives in the SDK, which plug-in pages share.
bool isOpenableWebAddress(std::string_view address) { return sdk::isOpenableWebAddress(address); }

}  // namespace lumora::app
