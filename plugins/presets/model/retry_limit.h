#pragma once

namespace lumora::presets {

// Attempts of each VCP read and write of the picture pages before one is given up. One: an exchange
// the monitor left unanswered has already been tried ten cycles over by the transport, and each more
// attempt would hold the page for seconds more; a code it refuses as unsupported was answered.
inline constexpr int kRetryLimit = 1;

}  // namespace lumora::presets
