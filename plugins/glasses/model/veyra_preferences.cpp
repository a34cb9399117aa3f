/*
 * Keeps the on/off options of the settings page in step with the settings store and reports their
 * changes. A fixed table gives a row its key, message and texts, and the controller's arrays use
 * the same row numbers. A switch click and a write from elsewhere meet in storedValueChanged,
 * which compares the stored value with the last one shown and, on a difference, prints, posts and
 * signals.
 */
#include "model/veyra_preferences.h"

#include <iostream>

#include "model/wire_format.h"

namespace lumora::veyra {

const std::array<VeyraPreferenceItem, 3>& veyraPreferenceItems() {
    // Motion sync goes out as "SetMotionBlur" here, while the settings push sends it as "SetVantrel":
    // the host application accepts both.
    static const std::array<VeyraPreferenceItem, 3> items{{
        {"Cursor Follow", "Auto Follow Active Screen", GlassesKey::isCursorFollow, "SetCursorFollow",
         "Cursor Follow Mode On", "Cursor Follow Mode Off"},
        {"Motion Sync", "When turned on, it will reduce picture delay but may also cause flickering.",
         GlassesKey::isVantrel, "SetMotionBlur", "Vantrel Mode On", "Vantrel Mode Off"},
        {"Light Load Mode",
         "Reduce system resource consumption, decrease power consumption, and improve compatibility "
         "(enabling this will disable 3D mode and interpupillary distance adjustment).",
         GlassesKey::isLightweightMode, "SetLowPowerMode", "Lightweight Mode On", "Lightweight Mode Off"},
    }};
    return items;
}

VeyraPreferenceController::VeyraPreferenceController(GlassesSettings& settings, VeyraIPC& channel)
    : settings_(settings), channel_(channel) {
    for (std::size_t row = 0; row < shown_.size(); ++row) {
        const GlassesKey key = veyraPreferenceItems()[row].key;
        // Seeded before the key is watched, so the first notification is compared with the stored
        // value, not with the default false.
        shown_[row] = settings_.boolValue(key);
        storeConnections_[row] = settings_.observe(key, [this, row] { storedValueChanged(row); });
    }
}

void VeyraPreferenceController::toggle(std::size_t row) {
    settings_.setBool(veyraPreferenceItems().at(row).key, !shown_.at(row));
    // If the observer already ran inside setBool, shown_ matches by now and this call returns at
    // once, so the change is posted once either way.
    storedValueChanged(row);
}

void VeyraPreferenceController::storedValueChanged(std::size_t row) {
    const VeyraPreferenceItem& item = veyraPreferenceItems()[row];
    const bool on = settings_.boolValue(item.key);
    if (on == shown_[row]) {
        return;
    }
    // Updated before the post and the signal, so a listener that asks isOn gets the new value.
    shown_[row] = on;
    std::cout << (on ? item.onLine : item.offLine) << std::endl;
    channel_.post(item.method, wireFlag(on));
    changed_.emit();
}

}  // namespace lumora::veyra
