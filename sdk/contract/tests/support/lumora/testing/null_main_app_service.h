/*
 * Gives tests a host whose commands have no effect and whose queries return fixed neutral answers.
 * A test derives from it and overrides just the calls it observes, so it need not implement the
 * whole host interface. It holds no state, so nothing set through it can be read back.
 */
#pragma once

#include "lumora/contract/main_app_service.h"

namespace lumora::testing {

// A host service that does nothing; tests override the few requirements they watch.
class NullMainAppService : public sdk::IMainAppService {
public:
    std::string dataFolder() const override { return {}; }
    void showBusyView(bool) override {}
    void jumpToPage(const std::string&) override {}
    void showDialog(const std::string&, const std::string&) override {}
    void notifyDeviceChanged(const std::vector<sdk::LumoraDevicePtr>&,
                             const std::vector<sdk::LumoraDevicePtr>&) override {}
    void registerMouseEventClient(const std::string&) override {}
    void unregisterMouseEventClient(const std::string&) override {}
    void registerMouseEventCallback() override {}
    void registerHotkeyCallback() override {}
    // Every display gets the same default status, whatever its id and whatever setHDRMode was
    // asked before.
    sdk::HDRStatus getHDRStatus(std::uint32_t) override { return {}; }
    void setHDRMode(std::uint32_t, bool) override {}
    int getDisplayRotation(std::uint32_t) override { return 0; }
    void setDisplayRotation(std::uint32_t, int) override {}
    void registerHIDDeviceCallbacks() override {}
    void refreshFeatures(const std::string&) override {}
};

}  // namespace lumora::testing
