#pragma once

#include "lumora/contract/event_collector.h"

namespace lumora::app {

// The usage-event sink handed to every plug-in: it drops everything. Callable from any thread.
class ConsoleEventCollector final : public sdk::IEventCollector {
public:
    void collectEvent(const sdk::EventData& event) override { (void)event; }
};

}  // namespace lumora::app
