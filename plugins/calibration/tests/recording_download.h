/*
 * Stands in for the calibration page's update channel: requests are noted in `calls` in the order
 * they come, and nothing is downloaded. A test plays the download by setting the published values
 * itself.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "color_calibration_page_model.h"

namespace lumora::calibration::testing {

// The update channel as the page sees it, recording what it is asked.
class RecordingDownload final : public CalibratorDownload {
public:
    void checkUpdate() override { calls.push_back("check"); }
    void softwareUpdate() override {
        calls.push_back("update");
        progress.set(true);
    }
    // Leaves `progress` as it is, so after an update it stays true until the test resets it.
    void cancel() override { calls.push_back("cancel"); }
    sdk::Published<bool>& showDownloadProgress() override { return progress; }
    sdk::Published<double>& downloadProgress() override { return fraction; }
    sdk::Published<std::optional<std::string>>& failure() override { return failed; }
    sdk::Published<bool>& isVerifying() override { return verifying; }

    std::vector<std::string> calls;
    sdk::Published<bool> progress{false};
    sdk::Published<double> fraction{0};
    sdk::Published<std::optional<std::string>> failed;
    sdk::Published<bool> verifying{false};
};

}  // namespace lumora::calibration::testing
