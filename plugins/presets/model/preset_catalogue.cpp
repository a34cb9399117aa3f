/*
 * Builds one shared row per table entry at construction; a later reset changes those same rows in
 * place, so pointers already handed out see it.
 */
#include "model/preset_catalogue.h"

namespace lumora::presets {

namespace {

template <typename T>
std::vector<UIPresetSettingPtr<T>> makeRows() {
    std::vector<UIPresetSettingPtr<T>> rows;
    for (const auto& entry : presetTable<T>()) {
        // Without a row for `none`, a lookup of it yields null; the 25 Velmor entries give 24
        // rows.
        if (entry.preset == T::none) {
            continue;
        }
        auto row = std::make_shared<UIPresetSetting<T>>();
        row->vcpCode = entry.preset;
        // Other families keep the default false; here `hdr` (20) gives true, `userMode1` (22)
        // false.
        if constexpr (std::is_same_v<T, VelmorPreset>) {
            row->isHDREnabled = isVelmorHDRPreset(entry.preset);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

template <typename T>
void hideAll(const std::vector<UIPresetSettingPtr<T>>& rows) {
    for (const auto& row : rows) {
        row->isVisible = false;
    }
}

}  // namespace

TavoUIPresetVisible::TavoUIPresetVisible()
    : velmor_(makeRows<VelmorPreset>()),
      lustrel_(makeRows<LustrelPreset>()),
      portable_(makeRows<PortablePreset>()),
      gaming_(makeRows<GamingPreset>()) {}

void TavoUIPresetVisible::resetPresetVisibility() {
    hideAll(velmor_);
    hideAll(lustrel_);
    hideAll(portable_);
    hideAll(gaming_);
}

}  // namespace lumora::presets
