#pragma once

namespace lumora::presets {

// Attempts of each VCP read and write of the picture pages before one is given up.
inline constexpr int kRetryLimit = 3;

}  // namespace lumora::presets
