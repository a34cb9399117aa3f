#pragma once

#include <functional>
#include <memory>

#include "chromaset_plugin.h"
#include "color_calibration_page_model.h"

namespace lumora::calibration {

// The pages of the two features: identifier 1 the on-screen-display page, every other identifier the
// colour-calibration page, in the look of the host's theme key, over the plug-in's resolved bundle.
// `download` makes the calibrator's update channel of each new calibration page.
PageFactory chromasetPages(std::function<std::shared_ptr<CalibratorDownload>()> download = [] {
    return UpdateChannelDownload::product();
});

}  // namespace lumora::calibration
