#pragma once

#include <memory>

#include "lumora/contract/bundle.h"
#include "lumora/contract/event_collector.h"
#include "lumora/contract/logger.h"
#include "lumora/contract/main_app_service.h"

namespace lumora::sdk {

// The four services a plug-in object keeps from its build: logger, event sink, host and bundle.
// The host is held weakly: the host owns its plug-ins, not the other way round.
class PluginServices {
public:
    virtual ~PluginServices() = default;

    virtual LoggerPtr logger() const { return logger_; }
    virtual void setLogger(LoggerPtr logger) { logger_ = std::move(logger); }
    virtual EventCollectorPtr eventCollector() const { return eventCollector_; }
    virtual void setEventCollector(EventCollectorPtr collector) { eventCollector_ = std::move(collector); }
    virtual MainAppServicePtr host() const { return host_.lock(); }
    virtual void setHost(const MainAppServicePtr& host) { host_ = host; }

private:
    LoggerPtr logger_;
    EventCollectorPtr eventCollector_;
    std::weak_ptr<IMainAppService> host_;
};

}  // namespace lumora::sdk
