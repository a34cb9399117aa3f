#pragma once

namespace lumora::app {

// The sidebar's fixed buttons below the plug-in features.
enum class FixedButtonSelection { none, userCenter, applicationSetting, help };

}  // namespace lumora::app
