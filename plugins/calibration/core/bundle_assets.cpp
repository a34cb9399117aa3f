#include "bundle_assets.h"

#include <algorithm>
#include <array>

#include "chromaset_plugin.h"
#include "color_calibration_page_model.h"
#include "mode.h"
#include "osd_control_page_model.h"

namespace lumora::calibration {
namespace {

constexpr std::array<ThemeManager, 3> kLooks = {ThemeManager::Velmor, ThemeManager::QOR,
                                                ThemeManager::Standard};

void sortUnique(std::vector<std::string>& names) {
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
}

}  // namespace

std::vector<std::string> bundleImageNames() {
    std::vector<std::string> names;
    for (const ThemeManager look : kLooks) {
        for (const char* feature : {"color_calibration", "osd_control"}) {
            for (const bool selected : {false, true}) {
                names.push_back(sidebarIconName(imagePrefix(look), feature, selected));
            }
        }
        for (int raw = 1; raw <= static_cast<int>(Mode::unknown); raw <<= 1) {
            names.push_back(modeIconName(look, raw));
        }
        for (const char* part : {"n", "setting1_h", "setting2_h"}) {
            names.push_back(osdControlImageName(look, part));
        }
        for (const char* key : {"input_n", "exit_n"}) {
            names.push_back(osdKeyImageName(look, key));
        }
        for (int s = 0; s < kShortcutCount; ++s) {
            names.push_back(topKeyIconName(look, static_cast<Shortcuts>(s)));
            names.push_back(dropdownIconName(look, static_cast<Shortcuts>(s)));
        }
    }
    // The system symbol of the calibrator's download offer.
    names.emplace_back("info.circle.fill");
    sortUnique(names);
    return names;
}

std::vector<std::string> bundleColorNames() {
    std::vector<std::string> names;
    const auto add = [&names](const ColorRef& color) { names.emplace_back(color.name); };
    for (const ThemeManager look : kLooks) {
        for (const bool hovered : {false, true}) {
            for (const bool selected : {false, true}) {
                const ModeButtonColors c = modeButtonColors(look, hovered, selected);
                for (const ColorRef& color :
                     {c.title, c.divider, c.indicatorFill, c.indicatorRing, c.cardBackground, c.cardBorder}) {
                    add(color);
                }
                for (const auto& color : {c.indicatorDot, c.cornerMarks}) {
                    if (color) {
                        add(*color);
                    }
                }
            }
        }
        const auto calibration = ColorCalibrationPageModel::colorsFor(look);
        for (const ColorRef& color : {calibration.title, calibration.description, calibration.note}) {
            add(color);
        }
        const auto osd = OSDControlPageModel::colorsFor(look);
        for (const ColorRef& color : {osd.headerTitle, osd.description, osd.settingTitle, osd.panelFill,
                                      osd.panelBorder, osd.divider}) {
            add(color);
        }
    }
    sortUnique(names);
    return names;
}

}  // namespace lumora::calibration
