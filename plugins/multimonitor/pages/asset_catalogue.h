#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace lumora::multimonitor {

// The size an image is drawn at, in points.
struct ImageSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const ImageSize&, const ImageSize&) = default;
};

// What a placeholder of an image shows: the frames of a layout (fractions of the picture, top-down)
// with one of them marked, or a short text.
struct ImageSketch {
    struct Frame {
        double x, y, width, height;
    };
    std::vector<Frame> frames;
    int marked = -1;
    std::string text;
};

struct ImageSpec {
    ImageSize size;
    ImageSketch sketch;
};

// Every image and named colour that the plug-in's look functions can produce, in all three looks and
// all states: what the packaged bundle must hold. The build draws placeholders from it.
struct AssetCatalogue {
    std::map<std::string, ImageSpec> images;
    std::set<std::string> colours;
};
AssetCatalogue assetCatalogue();

}  // namespace lumora::multimonitor
