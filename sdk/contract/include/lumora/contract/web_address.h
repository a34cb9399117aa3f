#pragma once

#include <string_view>

namespace lumora::sdk {

// Whether an address may be handed to the desktop's opener: only "http" and "https" addresses (any
// case) with a host, so that a plug-in's link or a setting cannot start a local file or another
// handler. Addresses with blanks or control characters are refused.
bool isOpenableWebAddress(std::string_view address);
// The same, for "https" addresses only: links of the suite's own pages to the maker's site.
bool isSecureWebAddress(std::string_view address);

}  // namespace lumora::sdk
