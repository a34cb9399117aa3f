#pragma once

#include <array>
#include <cstddef>
#include <functional>

#include "lumora/contract/observable.h"
#include "model/glasses_settings.h"
#include "model/veyra_ipc.h"

namespace lumora::veyra {

// One on/off option of the System Settings page: its texts (shown verbatim), its stored key, the
// message that carries it to the host application and the console lines of a change.
struct VeyraPreferenceItem {
    const char* title;
    const char* description;
    GlassesKey key;
    const char* method;
    const char* onLine;
    const char* offLine;
};
// Cursor follow, motion sync and light load, in the page's order.
const std::array<VeyraPreferenceItem, 3>& veyraPreferenceItems();

// The System Settings page's controller. While it lives, every change of a watched key, from the
// page's switches or any other writer of the store, prints its console line and sends "1" or "0";
// building it sends nothing. Main queue only.
class VeyraPreferenceController {
public:
    VeyraPreferenceController(GlassesSettings& settings, VeyraIPC& channel);
    VeyraPreferenceController(const VeyraPreferenceController&) = delete;
    VeyraPreferenceController& operator=(const VeyraPreferenceController&) = delete;

    bool isOn(std::size_t row) const { return shown_.at(row); }
    // A click on the row's switch: stores the opposite of the value shown.
    void toggle(std::size_t row);

    // After each change of a value shown.
    [[nodiscard]] sdk::Connection observe(std::function<void()> onChange) {
        return changed_.connect(std::move(onChange));
    }

private:
    void storedValueChanged(std::size_t row);

    GlassesSettings& settings_;
    VeyraIPC& channel_;
    std::array<bool, 3> shown_{};
    std::array<sdk::Connection, 3> storeConnections_;
    sdk::Signal<> changed_;
};

}  // namespace lumora::veyra
