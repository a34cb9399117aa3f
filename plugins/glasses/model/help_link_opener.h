#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "lumora/contract/logger.h"
#include "lumora/platform/dispatch.h"
#include "lumora/platform/workspace.h"

namespace lumora::veyra {

// Opens the about page's help links in the user's browser. The opener blocks, so it runs on the
// background queue given. Only "http" and "https" addresses go to it: anything else could start a
// local file or another handler, and is logged and refused.
class HelpLinkOpener {
public:
    HelpLinkOpener(platform::Workspace& workspace, std::shared_ptr<platform::DispatchQueue> background,
                   sdk::LoggerPtr logger);

    // True when the address was handed on.
    bool open(const std::string& address);
    // Called on the background queue with an address that nothing opened. Set before the first open().
    void setUnopenedReporter(std::function<void(const std::string& address)> reporter) {
        unopened_ = std::move(reporter);
    }

private:
    platform::Workspace& workspace_;
    std::shared_ptr<platform::DispatchQueue> background_;
    sdk::LoggerPtr logger_;
    std::function<void(const std::string&)> unopened_;
};

}  // namespace lumora::veyra
