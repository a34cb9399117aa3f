#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumora::multimonitor {

enum class Horizontal { left, right, center };
enum class Vertical { top, bottom, center };

// One frame of a layout, as fractions of the screen's work area.
struct MultiFrameStyle {
    Horizontal horizontal;
    Vertical vertical;
    double width;
    double height;
};

struct MultiFrameLayout {
    std::int64_t id;
    std::vector<MultiFrameStyle> styles;  // a frame is (layout id, index in styles)
};

// The 14 layouts in id order; 1-13 are selectable (favourite item k is layout k + 1), 14 is the
// whole work area.
const std::vector<MultiFrameLayout>& multiFrameLayouts();
inline constexpr std::int64_t kWholeScreenLayout = 14;
inline constexpr std::int64_t kSelectableLayoutCount = 13;
// The favourite layouts the overlay offers: at most three selectable ones.
inline constexpr std::size_t kMaximumFavourites = 3;
constexpr std::int64_t layoutIdOfItem(std::int64_t item) { return item + 1; }

// The frame, or nothing for a layout id or index outside the table.
std::optional<MultiFrameStyle> frameStyle(std::int64_t layoutID, std::int64_t index);

// A rectangle; whether y grows up or down is said where it is used.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool contains(double px, double py) const {
        return px >= x && px <= x + width && py >= y && py <= y + height;
    }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// One screen of a drag: its 1-based number and its work area in the bottom-up form (origin at the
// bottom left of the primary screen, y upwards).
struct ScreenInfo {
    std::int64_t id = 0;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const ScreenInfo&, const ScreenInfo&) = default;
};

std::optional<double> frameWidth(std::int64_t layoutID, std::int64_t index, double screenWidth);
std::optional<double> frameHeight(std::int64_t layoutID, std::int64_t index, double screenHeight);
std::optional<double> frameX(std::int64_t layoutID, std::int64_t index, double screenX, double screenWidth);
// flipped: the bottom edge, bottom-up; not flipped: the top edge, top-down, mirrored about the
// primary screen's full height M.
std::optional<double> frameY(const ScreenInfo& screen, std::int64_t layoutID, std::int64_t index,
                             bool flipped, double primaryHeight);
// The whole frame in one of the two forms.
std::optional<Rect> frameRect(const ScreenInfo& screen, std::int64_t layoutID, std::int64_t index,
                              bool flipped, double primaryHeight);

// A screen as the platform lists it, top-down (origin at the top left of the primary screen).
struct ScreenDescription {
    std::string name;
    Rect frame;
    Rect workArea;
};

// The adapter between the platform's top-down form and the bottom-up form of the geometry.
double bottomUpY(const Rect& topDown, double primaryHeight);
double topDownPointY(double bottomUpY, double primaryHeight);

// Drops the glasses' screens ("K7" in the name) when a virtual screen is present; order kept.
std::vector<ScreenDescription> availableScreens(const std::vector<ScreenDescription>& screens);
// The screens of a drag, numbered from 1 in order, from their work areas.
std::vector<ScreenInfo> screenInfos(const std::vector<ScreenDescription>& screens, double primaryHeight);

}  // namespace lumora::multimonitor
