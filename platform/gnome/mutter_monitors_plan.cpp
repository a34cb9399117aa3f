/*
 * Plans a new monitor arrangement for Mutter out of a state already read and a request, and works
 * on a copy, so the state stays as it was. planMonitorsConfig loads the present arrangement into a
 * Working, applies mirrors, then turns, then origins, shifts the result to start at 0,0 and checks
 * it for overlaps and gaps. The helpers change the Working in place and answer with a string:
 * empty means done, anything else is the reason that ends the plan. logicalMonitorSize supplies
 * the sizes, both for planning and for listing the current screens.
 */
#include "lumora/platform/gnome/mutter_monitors_plan.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace lumora::platform {

// The pointer leads into `modes`, so it holds only while that vector is left unchanged; the same
// goes for the lookups below.
const MutterMode* MutterMonitor::mode(const std::string& id) const {
    for (const auto& m : modes) {
        if (m.id == id) return &m;
    }
    return nullptr;
}

const MutterMode* MutterMonitor::currentMode() const {
    for (const auto& m : modes) {
        if (m.current) return &m;
    }
    return nullptr;
}

// Falls back step by step: the mode flagged preferred, then the current one, then the first
// listed. Null only when the monitor has no modes.
const MutterMode* MutterMonitor::preferredMode() const {
    for (const auto& m : modes) {
        if (m.preferred) return &m;
    }
    if (const auto* current = currentMode()) return current;
    return modes.empty() ? nullptr : &modes.front();
}

const MutterMonitor* MutterState::monitor(const std::string& connector) const {
    for (const auto& m : monitors) {
        if (m.spec.connector == connector) return &m;
    }
    return nullptr;
}

// Mirrored connectors share one logical monitor, so several connectors can lead to the same
// result. Null means that the connector shows nothing.
const MutterLogicalMonitor* MutterState::logicalMonitorOf(const std::string& connector) const {
    for (const auto& logical : logicalMonitors) {
        for (const auto& spec : logical.monitors) {
            if (spec.connector == connector) return &logical;
        }
    }
    return nullptr;
}

// The mode's size as it lies on the desktop. In the logical layout a 3840x2160 mode with transform
// 1 and scale 1.5 is first swapped to 2160x3840 and then divided to 1440x2560; in another layout
// mode it stays 2160x3840. A scale of zero or less is not divided by.
std::pair<int, int> logicalMonitorSize(int modeWidth, int modeHeight, double scale, std::uint32_t transform,
                                       MutterLayoutMode layoutMode) {
    int width = modeWidth, height = modeHeight;
    if (transform % 2 == 1) std::swap(width, height);  // 90 and 270 degrees, flipped or not
    if (layoutMode == MutterLayoutMode::logical && scale > 0) {
        width = static_cast<int>(std::lround(width / scale));
        height = static_cast<int>(std::lround(height / scale));
    }
    return {width, height};
}

// Transforms from 4 on repeat the turns of 0 to 3 with a flip, so the remainder drops the flip: 5
// gives 1, hence 90 degrees.
int degreesOfTransform(std::uint32_t transform) { return static_cast<int>(transform % 4) * 90; }

// Sets the turn and keeps the flip: transform 6 turned to 90 degrees is 4 + 1 = 5, while transform
// 2 becomes 1. Nothing comes back for an angle that is not a quarter turn from 0 to 270.
std::optional<std::uint32_t> transformTurnedTo(std::uint32_t transform, int degrees) {
    if (degrees != 0 && degrees != 90 && degrees != 180 && degrees != 270) return std::nullopt;
    const std::uint32_t flip = transform >= 4 && transform < kMutterTransformCount ? 4 : 0;
    return flip + static_cast<std::uint32_t>(degrees / 90);
}

namespace {

// The arrangement being planned, with each logical monitor's size at hand.
class Working {
public:
    // Keeps a reference to the state, which must outlive this object; the arrangement itself is a
    // copy that can be changed freely.
    explicit Working(const MutterState& state) : state_(state), logical_(currentMonitorsConfig(state)) {}

    // The pointer leads into `logical_`: adding or removing a logical monitor can leave it
    // dangling, so look it up again after either.
    MutterLogicalMonitorConfig* logicalOf(const std::string& connector) {
        for (auto& logical : logical_) {
            for (const auto& assigned : logical.monitors) {
                if (assigned.connector == connector) return &logical;
            }
        }
        return nullptr;
    }

    // The first monitor's mode stands for the whole group, since mirror() only adds monitors with
    // a mode of the same size. A mode that cannot be found gives 0x0.
    std::pair<int, int> sizeOf(const MutterLogicalMonitorConfig& logical) const {
        if (logical.monitors.empty()) return {0, 0};
        const MutterMonitor* monitor = state_.monitor(logical.monitors.front().connector);
        const MutterMode* mode = monitor ? monitor->mode(logical.monitors.front().modeId) : nullptr;
        if (!mode) return {0, 0};
        return logicalMonitorSize(mode->width, mode->height, logical.scale, logical.transform, state_.layoutMode);
    }

    int rightEdge() const {
        // Starting at 0 means the edge is never negative, even when every logical monitor lies
        // left of the origin.
        int edge = 0;
        for (const auto& logical : logical_) edge = std::max(edge, logical.x + sizeOf(logical).first);
        return edge;
    }

    // The logical monitor whose right edge is the desktop's, for a newcomer to stand beside.
    const MutterLogicalMonitorConfig* rightmost() const {
        const MutterLogicalMonitorConfig* found = nullptr;
        for (const auto& logical : logical_) {
            // Strictly greater, so of two with the same right edge the earlier one stays.
            if (!found || logical.x + sizeOf(logical).first > found->x + sizeOf(*found).first) found = &logical;
        }
        return found;
    }

    // Takes the connector out of its logical monitor, which goes when it is left empty; true when the
    // logical monitor that went was the primary one.
    bool detach(const std::string& connector) {
        for (auto logical = logical_.begin(); logical != logical_.end(); ++logical) {
            auto& monitors = logical->monitors;
            const auto found = std::find_if(monitors.begin(), monitors.end(),
                                            [&](const auto& assigned) { return assigned.connector == connector; });
            if (found == monitors.end()) continue;
            monitors.erase(found);
            // Others still show in this logical monitor, so it stays with its primary flag and no
            // role has to be passed on.
            if (!monitors.empty()) return false;
            // Read before the erase, which destroys the entry and invalidates the iterator;
            // returning right after keeps the loop from advancing it.
            const bool primary = logical->primary;
            logical_.erase(logical);
            return primary;
        }
        return false;
    }

    std::vector<MutterLogicalMonitorConfig>& all() { return logical_; }
    const MutterState& state() const { return state_; }

private:
    const MutterState& state_;
    std::vector<MutterLogicalMonitorConfig> logical_;
};

std::string namesOf(const MutterLogicalMonitorConfig& logical) {
    std::string names;
    for (const auto& assigned : logical.monitors) names += (names.empty() ? "" : "+") + assigned.connector;
    return names;
}

// The monitor's mode of the source's size: the very mode where it has it, else the one of the nearest
// refresh rate.
const MutterMode* modeOfSize(const MutterMonitor& monitor, const MutterMode& wanted) {
    // An equal id is not enough, as another monitor may use it for a different size; the size is
    // compared too.
    if (const auto* same = monitor.mode(wanted.id); same && same->width == wanted.width &&
                                                     same->height == wanted.height)
        return same;
    const MutterMode* best = nullptr;
    for (const auto& mode : monitor.modes) {
        if (mode.width != wanted.width || mode.height != wanted.height) continue;
        // On equal distance the mode listed first stays. For a wanted 59.95 Hz, 60 Hz (0.05 away)
        // beats 50 Hz (9.95 away).
        if (!best || std::abs(mode.refreshRate - wanted.refreshRate) < std::abs(best->refreshRate - wanted.refreshRate))
            best = &mode;
    }
    return best;
}

// Moves the connector into the source's logical monitor. Every refusal comes before detach(), so a
// refused mirror leaves the arrangement unchanged. The connector must be known to the state, which
// planMonitorsConfig checks beforehand.
std::string mirror(Working& working, const std::string& connector, const std::string& sourceName) {
    const MutterState& state = working.state();
    const MutterMonitor* monitor = state.monitor(connector);
    const MutterMonitor* source = state.monitor(sourceName);
    if (!source) return sourceName + " is not connected";
    if (connector == sourceName) return connector + " cannot mirror itself";
    auto* target = working.logicalOf(sourceName);
    if (!target) return sourceName + " shows nothing to mirror";
    const MutterMode* wanted = nullptr;
    for (const auto& assigned : target->monitors) {
        if (assigned.connector == sourceName) wanted = source->mode(assigned.modeId);
    }
    if (!wanted) return sourceName + " shows no mode of its own";
    const MutterMode* mode = modeOfSize(*monitor, *wanted);
    if (!mode) {
        return connector + " has no " + std::to_string(wanted->width) + "x" + std::to_string(wanted->height) +
               " mode to mirror " + sourceName + " (monitor modes in logical monitor conflict)";
    }
    if (working.logicalOf(connector) == target) return {};  // mirrors it already
    const bool wasPrimary = working.detach(connector);
    target = working.logicalOf(sourceName);  // the list may have moved
    // The target is still there: the connector was not part of it, so detach() cannot have emptied
    // it.
    target->monitors.push_back({connector, mode->id});
    // The primary role would vanish with the connector's old logical monitor, so the source's
    // takes it over.
    if (wasPrimary) target->primary = true;
    return {};
}

std::string showOwnPicture(Working& working, const std::string& connector) {
    const MutterMonitor* monitor = working.state().monitor(connector);
    auto* logical = working.logicalOf(connector);
    if (!logical) return {};  // shows nothing: nothing to un-mirror
    // The first monitor of a group counts as the one being mirrored and keeps its place; only the
    // later ones are moved out.
    if (logical->monitors.size() < 2 || logical->monitors.front().connector == connector) return {};
    const MutterMode* mode = monitor->preferredMode();
    if (!mode) return connector + " has no modes";
    const double scale = logical->scale;
    const int y = logical->y;
    // At least one other monitor remains in the group, so the logical monitor and its primary flag
    // survive and the result can be ignored.
    working.detach(connector);
    const int x = working.rightEdge();
    const auto* beside = working.rightmost();
    // Starting at the right edge and at the y of the rightmost one makes the two share an edge, as
    // refusalOf demands. With screens from 0 to 1920 and 1920 to 4480, the newcomer stands at x
    // 4480, unturned and with the group's scale.
    working.all().push_back({x, beside ? beside->y : y, scale, 0, false, {{connector, mode->id}}});
    return {};
}

std::string turn(Working& working, const std::string& connector, std::uint32_t transform) {
    if (transform >= kMutterTransformCount) return std::to_string(transform) + " is no transform Mutter knows";
    auto* logical = working.logicalOf(connector);
    if (!logical) return connector + " shows nothing to turn";
    const auto [oldWidth, oldHeight] = working.sizeOf(*logical);
    // The old edges have to be taken before the transform changes, as they decide which neighbours
    // move.
    const int right = logical->x + oldWidth, bottom = logical->y + oldHeight;
    logical->transform = transform;
    const auto [newWidth, newHeight] = working.sizeOf(*logical);
    for (auto& other : working.all()) {
        if (&other == logical) continue;
        // Neighbours beyond the old edges follow the change in size. At scale 1, turning a
        // 1920x1080 screen at 0,0 upright makes it 1080x1920: one at x 1920 moves by -840 to 1080,
        // and one at y 1080 moves by 840 to 1920.
        if (other.x >= right) other.x += newWidth - oldWidth;
        if (other.y >= bottom) other.y += newHeight - oldHeight;
    }
    return {};
}

// The ends are exclusive: 0 to 1920 and 1920 to 3840 only meet, because 1920 < 1920 is false.
bool overlap(int a0, int a1, int b0, int b1) { return a0 < b1 && b0 < a1; }

// Mutter's own checks of an arrangement: no overlaps, and each logical monitor touching another.
std::string refusalOf(Working& working) {
    auto& all = working.all();
    if (all.empty()) return "no monitor would show anything";
    struct Box {
        int x0, y0, x1, y1;
    };
    // Kept in the order of `all`, so that an index into the boxes also finds the names for the
    // message.
    std::vector<Box> boxes;
    for (const auto& logical : all) {
        const auto [w, h] = working.sizeOf(logical);
        boxes.push_back({logical.x, logical.y, logical.x + w, logical.y + h});
    }
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (overlap(boxes[i].x0, boxes[i].x1, boxes[j].x0, boxes[j].x1) &&
                overlap(boxes[i].y0, boxes[i].y1, boxes[j].y0, boxes[j].y1)) {
                return namesOf(all[i]) + " and " + namesOf(all[j]) + " would overlap (logical monitors overlap)";
            }
        }
    }
    // A single logical monitor has no other to touch.
    if (boxes.size() < 2) return {};
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        bool touches = false;
        for (std::size_t j = 0; j < boxes.size() && !touches; ++j) {
            if (i == j) continue;
            const Box& a = boxes[i];
            const Box& b = boxes[j];
            // A shared edge counts only where the sides overlap along it. Two 1920x1080 screens at
            // 0,0 and 1920,1080 meet at a corner alone, which is not enough.
            touches = ((a.x0 == b.x1 || a.x1 == b.x0) && overlap(a.y0, a.y1, b.y0, b.y1)) ||
                      ((a.y0 == b.y1 || a.y1 == b.y0) && overlap(a.x0, a.x1, b.x0, b.x1));
        }
        if (!touches) {
            return namesOf(all[i]) + " would touch no other screen (logical monitors not adjacent)";
        }
    }
    return {};
}

}  // namespace

// Turns the state into the form a configuration is given in. Monitors without a current mode are
// left out, and so is a logical monitor that has none left.
MutterMonitorsConfig currentMonitorsConfig(const MutterState& state) {
    MutterMonitorsConfig config;
    for (const auto& logical : state.logicalMonitors) {
        MutterLogicalMonitorConfig entry{logical.x, logical.y, logical.scale, logical.transform, logical.primary, {}};
        for (const auto& spec : logical.monitors) {
            const MutterMonitor* monitor = state.monitor(spec.connector);
            const MutterMode* mode = monitor ? monitor->currentMode() : nullptr;
            if (mode) entry.monitors.push_back({spec.connector, mode->id});
        }
        if (!entry.monitors.empty()) config.push_back(std::move(entry));
    }
    return config;
}

std::variant<MutterMonitorsConfig, std::string> planMonitorsConfig(const MutterState& state,
                                                                   const MutterRequest& request) {
    Working working(state);
    // An entry with a source starts mirroring it; one without gives the connector its own picture
    // again. Mirrors come first because they decide which logical monitors there are to turn and
    // place.
    for (const auto& [connector, source] : request.mirrors) {
        if (!state.monitor(connector)) return connector + " is not connected";
        const std::string refusal = source ? mirror(working, connector, *source) : showOwnPicture(working, connector);
        if (!refusal.empty()) return refusal;
    }
    for (const auto& [connector, transform] : request.transforms) {
        if (const std::string refusal = turn(working, connector, transform); !refusal.empty()) return refusal;
    }
    // Origins come after the turns, which shift neighbours, so that a requested place is not moved
    // again relative to the others. A place given for one mirrored connector moves its whole
    // group.
    for (const auto& [connector, origin] : request.origins) {
        auto* logical = working.logicalOf(connector);
        if (!logical) return connector + " shows nothing to place";
        logical->x = origin.first;
        logical->y = origin.second;
    }
    auto& all = working.all();
    if (!all.empty()) {
        // Shifts everything so that the leftmost and topmost edges lie at 0: x values of -1920 and
        // 0 become 0 and 1920, and the distances stay.
        int left = INT_MAX, top = INT_MAX;
        for (const auto& logical : all) {
            left = std::min(left, logical.x);
            top = std::min(top, logical.y);
        }
        for (auto& logical : all) {
            logical.x -= left;
            logical.y -= top;
        }
        // The state may mark no logical monitor as primary; the first then takes the role.
        if (std::none_of(all.begin(), all.end(), [](const auto& logical) { return logical.primary; }))
            all.front().primary = true;
    }
    // Only the finished arrangement is judged, so the steps before may pass through overlaps or
    // gaps.
    if (const std::string refusal = refusalOf(working); !refusal.empty()) return refusal;
    // `all` is a reference into `working`, so without the move the list would be copied.
    return std::move(all);
}

// Gives one screen per connector: mirrored monitors appear separately, at the same position.
// Monitors without a current mode are skipped.
std::vector<ArrangedScreen> arrangedScreensOf(const MutterState& state) {
    std::vector<ArrangedScreen> screens;
    for (const auto& logical : state.logicalMonitors) {
        for (const auto& spec : logical.monitors) {
            const MutterMonitor* monitor = state.monitor(spec.connector);
            const MutterMode* mode = monitor ? monitor->currentMode() : nullptr;
            if (!mode) continue;
            const auto [width, height] =
                logicalMonitorSize(mode->width, mode->height, logical.scale, logical.transform, state.layoutMode);
            screens.push_back({spec.connector,
                               {spec.connector},
                               {},
                               {double(logical.x), double(logical.y), double(width), double(height)},
                               degreesOfTransform(logical.transform),
                               {monitor->spec.vendor, monitor->spec.product, monitor->spec.serial}});
        }
    }
    return screens;
}

}  // namespace lumora::platform
