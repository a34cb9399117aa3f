#pragma once

#include <memory>

#include "lumora/contract/event_data.h"

namespace lumora::sdk {

// The usage-event sink handed to plug-ins. Nothing calls it yet; the host's sink ignores events.
class IEventCollector {
public:
    virtual ~IEventCollector() = default;
    virtual void collectEvent(const EventData& event) = 0;
};

using EventCollectorPtr = std::shared_ptr<IEventCollector>;

}  // namespace lumora::sdk
