#pragma once

namespace lumora::presets {

// Attempts of each VCP read and write of the picture pages before one is given up. The waits of a
// silent monitor's attempts hold only its own page, which the user can leave; a code the monitor
// refuses as unsupported was answered and is not tried again.
inline constexpr int kRetryLimit = 3;

}  // namespace lumora::presets
