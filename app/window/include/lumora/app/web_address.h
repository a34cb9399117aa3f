#pragma once

#include <string_view>

namespace lumora::app {

// Whether an address may be handed to the desktop's opener: only "http" and "https" addresses with a
// host, so that a plug-in's link or a setting cannot start a local file or another handler.
bool isOpenableWebAddress(std::string_view address);

}  // namespace lumora::app
