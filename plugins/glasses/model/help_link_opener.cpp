/*
 * Checks a help link on the caller's thread and leaves the blocking call to a background job,
 * which logs and reports an address that did not open.
 */
#include "model/help_link_opener.h"

#include "lumora/contract/web_address.h"

namespace lumora::veyra {

HelpLinkOpener::HelpLinkOpener(platform::Workspace& workspace,
                               std::shared_ptr<platform::DispatchQueue> background, sdk::LoggerPtr logger)
    : workspace_(workspace), background_(std::move(background)), logger_(std::move(logger)) {}

bool HelpLinkOpener::open(const std::string& address) {
    if (!sdk::isOpenableWebAddress(address)) {
        if (logger_) {
            logger_->log(sdk::LoggerLevel::Warning, "VeyraUserInterfacePlugin",
                         "Refused to open a help link that is not a web address: " + address);
        }
        return false;
    }
    // The reporter is copied into the job, so one set later misses it. The workspace is held by
    // reference and must outlive the job.
    background_->post([&workspace = workspace_, address, unopened = unopened_, logger = logger_] {
        if (workspace.open(address)) {
            return;
        }
        if (logger) {
            logger->log(sdk::LoggerLevel::Warning, "VeyraUserInterfacePlugin",
                        "No browser opened the help link " + address);
        }
        if (unopened) {
            unopened(address);
        }
    });
    // Means queued, not opened.
    return true;
}

}  // namespace lumora::veyra
