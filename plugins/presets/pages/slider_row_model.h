#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "lumora/contract/lumora_device.h"
#include "lumora/monitor/vcp_api.h"
#include "lumora/monitor/vcp_retry.h"
#include "lumora/platform/clock.h"
#include "lumora/uikit/binding.h"
#include "lumora/uikit/slider_track_model.h"
#include "model/picture_settings.h"
#include "model/preset_strip.h"

namespace lumora::presets {

class DisplayDeviceManager;
class MonitorWorkQueue;

// The two slider tracks and what tells them apart; `none` for a look of no known key.
enum class SliderTrackKind { themed, rgb, none };

// The knob of a track in a look: its frame (square), how far it reaches left of the knob's centre,
// and its shape.
enum class KnobShape { circle, pentagon, doubleCircle, none };
struct KnobGeometry {
    double frame = 0;
    double halfWidth = 0;
    KnobShape shape = KnobShape::none;
};

struct SliderRowGeometry {
    static constexpr double kTitleWidth = 116;
    static constexpr double kTrackWidth = 266;
    static constexpr double kValueWidth = 48;
    static constexpr double kRowWidth = kTitleWidth + kTrackWidth + kValueWidth;
    static constexpr double kRGBTrackHeight = 21;
    static constexpr double kMaxKnobFrame = 42;  // the widest knob reaches this far around its centre
};

// The track a row shows: channel rows and every row of the Standard look use the RGB track.
SliderTrackKind sliderTrackKind(bool isRGBslider, PresetLook look);
KnobGeometry knobGeometry(SliderTrackKind kind, PresetLook look);
// The width a row's title may use: its column less the part the knob covers at the minimum.
double sliderTitleWidth(SliderTrackKind kind, PresetLook look);

// A track takes no drags while its setting is disabled, while the monitor reports the maximum 65535
// (a value it does not let the user set), and while its range is empty.
bool sliderTrackDisabled(bool isEnable, double minValue, double maxValue);

// The value text: value x multiplier, cut toward zero; 0 for a product that is not a number, clamped
// to the unsigned 32-bit range otherwise.
std::string sliderValueText(double value, double multiplier);

// A monitor value as it goes out: whole, within 0..65535 (a VCP value has 16 bits).
std::uint32_t monitorValue(double value);

// The sender a slider hands its track: the value goes through the colour-sync fan-out on the monitor
// queue, collapsing with waiting writes of the same setting of the same monitor. No logger, no message.
sdk::VcpFunc fanOutSender(MonitorWorkQueue& work, DisplayDeviceManager& manager, sdk::LumoraDevicePtr device,
                          sdk::VCPSetFunction setter, std::string settingKey);

// A VCPAPI set method as a monitor setter, on a command object of its own.
using VCPSetMethod = bool (sdk::VCPAPI::*)(const sdk::MonitorHandle&, std::uint32_t);
sdk::VCPSetFunction vcpSetter(platform::Clock& clock, VCPSetMethod method);

// Bindings into one field of a published setting, seeing every change of the setting.
sdk::Binding<double> settingField(sdk::Published<SettingValue>& setting, double SettingValue::*field);

}  // namespace lumora::presets
