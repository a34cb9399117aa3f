#pragma once

#include <memory>

#include "lumora/contract/plugin_metadata.h"
#include "lumora/contract/plugin_services.h"

namespace lumora::sdk {

// A plug-in that discovers monitors by itself once built and reports them through
// IMainAppService::notifyDeviceChanged. It receives no events.
class IDeviceFinderPlugin : public PluginServices {
public:
    virtual const PluginMetadata& pluginMetadata() const = 0;
};

using DeviceFinderPluginPtr = std::shared_ptr<IDeviceFinderPlugin>;

}  // namespace lumora::sdk
