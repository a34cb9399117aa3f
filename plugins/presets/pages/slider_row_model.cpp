/*
 * Holds the rules of a slider row that need no widget: which track and knob a look gets, how
 * values are cut for display and for the monitor, and how a row reaches its setting and device.
 * The geometry functions build on one another, so the title width follows the knob chosen for the
 * same track and look. For sending, vcpSetter() wraps a command method and fanOutSender() queues
 * calls to such a setter, while settingField() ties one field of a setting to the track.
 */
#include "pages/slider_row_model.h"

#include <algorithm>
#include <cmath>

#include "model/device_groups.h"
#include "model/monitor_work_queue.h"

namespace lumora::presets {

SliderTrackKind sliderTrackKind(bool isRGBslider, PresetLook look) {
    if (isRGBslider || look == PresetLook::standard) {
        return SliderTrackKind::rgb;
    }
    return look == PresetLook::other ? SliderTrackKind::none : SliderTrackKind::themed;
}

// The frame is kept even when no knob is drawn, so the title width stays defined for an unknown
// look.
KnobGeometry knobGeometry(SliderTrackKind kind, PresetLook look) {
    if (kind == SliderTrackKind::none || look == PresetLook::other) {
        return {kind == SliderTrackKind::rgb ? 42.0 : 34.0, kind == SliderTrackKind::rgb ? 21.0 : 17.0,
                KnobShape::none};
    }
    if (kind == SliderTrackKind::rgb) {
        return {42, 21, look == PresetLook::qor ? KnobShape::pentagon : KnobShape::doubleCircle};
    }
    if (look == PresetLook::qor) {
        return {36, 18, KnobShape::pentagon};
    }
    return {34, 17, KnobShape::circle};
}

// A themed Velmor row leaves 116 - 17 = 99 for the title, a row with the RGB track 116 - 21 = 95.
double sliderTitleWidth(SliderTrackKind kind, PresetLook look) {
    return SliderRowGeometry::kTitleWidth - knobGeometry(kind, look).halfWidth;
}

bool sliderTrackDisabled(bool isEnable, double minValue, double maxValue) {
    // An empty range has no position for any value: the knob rests at the start and nothing is sent.
    return !isEnable || maxValue == 65535 || !(maxValue > minValue);
}

std::string sliderValueText(double value, double multiplier) {
    const double product = value * multiplier;
    if (!std::isfinite(product)) {
        return "0";
    }
    // Clamping comes before the cast because converting a double outside the target range is
    // undefined. 75 x 0.5 = 37.5 shows as "37", and -3 as "0".
    const double clamped = std::clamp(std::trunc(product), 0.0, 4294967295.0);
    return std::to_string(static_cast<std::uint32_t>(clamped));
}

std::uint32_t monitorValue(double value) {
    if (!std::isfinite(value)) {
        return 0;
    }
    return static_cast<std::uint32_t>(std::clamp(std::trunc(value), 0.0, 65535.0));
}

sdk::VcpFunc fanOutSender(MonitorWorkQueue& work, DisplayDeviceManager& manager, sdk::LumoraDevicePtr device,
                          sdk::VCPSetFunction setter, std::string settingKey) {
    // The key is built before the lambda's capture moves the device away.
    const std::string key = settingKey + "@" + (device ? device->serialNumber() : std::string{});
    return [&work, &manager, device = std::move(device), setter = std::move(setter), key](
               const sdk::MonitorHandle&, std::uint32_t value) {
        if (!device) {
            return false;
        }
        // The whole group's writes run off the main thread; the track does not wait for them.
        work.write(key, [&manager, device, setter, value] {
            manager.setColorSyncVCPFunction(*device, setter, std::min<std::uint32_t>(value, 65535), nullptr,
                                            "");
        });
        // True means the write was queued, not that the monitor took it; false is returned only
        // without a device.
        return true;
    };
}

sdk::VCPSetFunction vcpSetter(platform::Clock& clock, VCPSetMethod method) {
    // Copies of the returned setter share this one command object, which lives as long as the last
    // copy.
    auto api = std::make_shared<sdk::VCPAPI>(clock);
    return [api, method](const sdk::MonitorHandle& handle, std::uint32_t value) {
        return ((*api).*method)(handle, value);
    };
}

// The binding keeps a reference, so the setting must outlive it. A write changes the one field and
// leaves the others as they are.
sdk::Binding<double> settingField(sdk::Published<SettingValue>& setting, double SettingValue::*field) {
    return sdk::Binding<double>(
        [&setting, field] { return setting.get().*field; },
        [&setting, field](double value) { modify(setting, [&](SettingValue& v) { v.*field = value; }); },
        [&setting](std::function<void()> onChange) {
            return setting.observe([onChange = std::move(onChange)](const SettingValue&) { onChange(); });
        });
}

}  // namespace lumora::presets
