// The SDK's system log. Apart from the file logger, so that code which only reports to the system
// log (monitor control in the command-line tools) does not link the log's encryption.
#include "lumora/contract/file_logger.h"
#include "lumora/contract/product_settings.h"
#include "lumora/platform/system_log.h"

namespace lumora::sdk {

platform::SystemLog& sdkSystemLog() {
    static platform::Syslog log(productSettings().systemLogSubsystem);
    return log;
}

}  // namespace lumora::sdk
