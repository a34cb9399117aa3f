/*
 * Plans and carries out changes to how an X server's RandR outputs are arranged: mirroring,
 * placement and rotation. A change reads a RandrState snapshot, and a planning function edits a
 * copy of its CRTC settings, returning either a RandrPlan of the CRTCs that differ or a reason in
 * words. RandrCalls then sends the plan, along with the snapshot it was made from.
 * X11DisplayConfiguration translates display numbers to output ids and holds mutex_ from the read
 * to the apply, so two of its changes never interleave. Mirroring that is not permanent keeps the
 * earlier snapshot, which is put back at the end.
 */
#include "lumora/platform/x11/x11_randr_configuration.h"

#include <xcb/randr.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>

#include "lumora/platform/linux/drm_display_registry.h"
#include "xcb_support.h"

namespace lumora::platform {

using xcb::degreesOf;
using xcb::owned;

// The pointer leads into outputs, so it lasts only as long as that vector stays unchanged. An id
// the snapshot does not hold gives null.
const RandrOutput* RandrState::output(std::uint32_t id) const {
    for (const auto& o : outputs) {
        if (o.id == id) return &o;
    }
    return nullptr;
}

// Also serves as the test for an output that is off: RandR gives such an output CRTC 0, which
// matches no entry, so callers get null and skip it.
const RandrCrtc* RandrState::crtc(std::uint32_t id) const {
    for (const auto& c : crtcs) {
        if (c.id == id) return &c;
    }
    return nullptr;
}

namespace {

// The upright setting, used where a CRTC starts a new picture or cannot turn as its mirror source
// does.
constexpr std::uint16_t kRotate0 = XCB_RANDR_ROTATION_ROTATE_0;
// The turns away from upright. The reflection bits RandR keeps in the same field are left out, so
// a CRTC that can only reflect counts as not able to turn.
constexpr std::uint16_t kAnyTurn =
    XCB_RANDR_ROTATION_ROTATE_90 | XCB_RANDR_ROTATION_ROTATE_180 | XCB_RANDR_ROTATION_ROTATE_270;

// Takes the four exact values only and does not normalise: 360 or -90 gives nullopt, which
// planRotation turns into a refusal.
std::optional<std::uint16_t> rotationBitOf(int degrees) {
    switch (degrees) {
        case 0:
            return XCB_RANDR_ROTATION_ROTATE_0;
        case 90:
            return XCB_RANDR_ROTATION_ROTATE_90;
        case 180:
            return XCB_RANDR_ROTATION_ROTATE_180;
        case 270:
            return XCB_RANDR_ROTATION_ROTATE_270;
        default:
            return std::nullopt;
    }
}

// The arrangement being planned: every CRTC's setting, starting from the server's.
class Working {
public:
    // Copies the CRTC settings so that the planners can edit them freely. A planner that gives up
    // halfway just drops this object, and the snapshot stays as it was read.
    explicit Working(const RandrState& state) : state_(state) {
        for (const auto& c : state.crtcs) {
            settings_[c.id] = {c.id, c.x, c.y, c.mode, c.rotation, c.outputs};
        }
    }

    // The CRTC that shows the output now, if any.
    CrtcSetting* showing(std::uint32_t output) {
        // Looks at the planned settings, not the snapshot, so the effect of earlier requests in
        // the same plan is seen. A CRTC with mode 0 is off and does not count even if outputs are
        // still listed on it.
        for (auto& [id, setting] : settings_) {
            if (setting.mode != 0 && std::count(setting.outputs.begin(), setting.outputs.end(), output)) {
                return &setting;
            }
        }
        return nullptr;
    }

    // Width and height on the screen, the rotation counted.
    std::pair<int, int> sizeOf(const CrtcSetting& setting) const {
        // A quarter turn swaps the sides: a 1920x1080 mode at 90 or 270 degrees takes 1080x1920 of
        // the screen, at 0 or 180 it stays 1920x1080. A mode id missing from the snapshot counts
        // as 0x0.
        const auto mode = state_.modes.find(setting.mode);
        if (mode == state_.modes.end()) return {0, 0};
        const bool turned = setting.rotation & (XCB_RANDR_ROTATION_ROTATE_90 | XCB_RANDR_ROTATION_ROTATE_270);
        return turned ? std::pair<int, int>{mode->second.height, mode->second.width}
                      : std::pair<int, int>{mode->second.width, mode->second.height};
    }

    // The first free x to the right of all that is shown. With pictures of 1920 at x 0 and 1280 at
    // x 1920 this is 3200; with nothing shown it is 0.
    int rightEdge() const {
        int edge = 0;
        for (const auto& [id, setting] : settings_) {
            if (setting.mode != 0) edge = std::max(edge, setting.x + sizeOf(setting).first);
        }
        return edge;
    }

    // A CRTC the output may use for a picture of its own: the one it has alone, else an idle one.
    std::optional<std::uint32_t> ownCrtcFor(const RandrOutput& output) {
        // A CRTC shared with another output cannot be used, since a CRTC has one position and mode
        // for all its outputs and changing it would change the others too.
        if (auto* current = showing(output.id); current && current->outputs.size() == 1) return current->crtc;
        // Only the CRTCs the output lists as possible are tried, in its order. Idleness is judged
        // on the planned settings, so a CRTC given out by an earlier request is taken, and one
        // that detach() emptied is free again.
        for (const std::uint32_t id : output.crtcs) {
            const auto found = settings_.find(id);
            if (found != settings_.end() && found->second.mode == 0 && found->second.outputs.empty())
                return id;
        }
        return std::nullopt;
    }

    // Takes the output off a CRTC it shares with others.
    void detach(std::uint32_t output, std::uint32_t keep) {
        // Goes over all CRTCs but the one to keep, which the caller fills in afterwards.
        for (auto& [id, setting] : settings_) {
            if (id == keep) continue;
            auto& outputs = setting.outputs;
            outputs.erase(std::remove(outputs.begin(), outputs.end(), output), outputs.end());
            // A CRTC left without outputs is switched off, as RandR accepts a mode only together
            // with at least one output. It then becomes idle for ownCrtcFor().
            if (outputs.empty()) setting.mode = 0;
        }
    }

    // Would add an empty setting for an unknown id; the planners pass only ids that ownCrtcFor()
    // took from the existing settings.
    CrtcSetting& operator[](std::uint32_t crtc) { return settings_[crtc]; }

    // Moves every CRTC that shows a picture so the arrangement's top left is at (0,0), where RandR's
    // screen begins; false when a place does not fit RandR's coordinates.
    bool shiftToOrigin() {
        // Two passes: the first finds the smallest x and y, the second subtracts them. Pictures at
        // (-1280,0) and (0,0) end up at (0,0) and (1280,0). CRTCs that are off are left out of
        // both, so a stale position cannot pull the corner away.
        int left = std::numeric_limits<int>::max(), top = std::numeric_limits<int>::max();
        for (const auto& [id, setting] : settings_) {
            if (setting.mode == 0) continue;
            left = std::min(left, static_cast<int>(setting.x));
            top = std::min(top, static_cast<int>(setting.y));
        }
        // The start value is still there only if no CRTC shows a picture, as a 16-bit x can never
        // reach it. Then there is nothing to move.
        if (left == std::numeric_limits<int>::max()) return true;
        for (auto& [id, setting] : settings_) {
            if (setting.mode == 0) continue;
            // Computed as int because the difference can outgrow 16 bits: places at -32767 and
            // 32767 are 65534 apart, which is refused. On false some CRTCs may have been moved
            // already, so the settings must not be used further.
            const int x = setting.x - left, y = setting.y - top;
            if (x > std::numeric_limits<std::int16_t>::max() || y > std::numeric_limits<std::int16_t>::max())
                return false;
            setting.x = static_cast<std::int16_t>(x);
            setting.y = static_cast<std::int16_t>(y);
        }
        return true;
    }

    // Turns the edited settings into a plan: the screen size that just encloses the pictures, plus
    // the CRTCs that differ from the snapshot. No differences give an empty crtcs list, which
    // callers take to mean that nothing need be sent.
    std::variant<RandrPlan, std::string> plan() const {
        RandrPlan plan;
        int width = 0, height = 0;
        for (const auto& [id, setting] : settings_) {
            // CRTCs that are off do not count towards the size but can still be in the plan, since
            // switching one off is a change.
            if (setting.mode != 0) {
                const auto [w, h] = sizeOf(setting);
                width = std::max(width, setting.x + w);
                height = std::max(height, setting.y + h);
            }
            const RandrCrtc* before = state_.crtc(id);
            if (before && CrtcSetting{before->id, before->x, before->y, before->mode, before->rotation,
                                      before->outputs} != setting) {
                plan.crtcs.push_back(setting);
            }
        }
        // With no picture left there is nothing to enclose, and a screen of size 0 is not valid,
        // so the present size is kept.
        if (width == 0 || height == 0) {
            width = state_.width;
            height = state_.height;
        }
        // A limit of 0 counts as unknown and is not checked.
        if ((state_.maxWidth && width > state_.maxWidth) || (state_.maxHeight && height > state_.maxHeight)) {
            return "the screen would be " + std::to_string(width) + "x" + std::to_string(height) +
                   ", larger than the server's largest " + std::to_string(state_.maxWidth) + "x" +
                   std::to_string(state_.maxHeight);
        }
        plan.width = static_cast<std::uint16_t>(width);
        plan.height = static_cast<std::uint16_t>(height);
        return plan;
    }

private:
    // A reference, so the snapshot must outlive this object. plan() compares against it, which is
    // why it must stay unedited.
    const RandrState& state_;
    // Keyed by CRTC id, so plans list CRTCs in rising id order. Pointers from showing() stay valid
    // while entries are added, because a std::map does not move its elements.
    std::map<std::uint32_t, CrtcSetting> settings_;
};

}  // namespace

// Handles the requests in order on one working arrangement, so a later request sees the result of
// the earlier ones. One that cannot be met fails the whole plan. A request with a source makes the
// output show the source's place; one without a source takes the output out of its mirror group.
std::variant<RandrPlan, std::string> planMirrors(const RandrState& state,
                                                 const std::vector<MirrorRequest>& requests) {
    Working working(state);
    for (const auto& request : requests) {
        const RandrOutput* output = state.output(request.output);
        if (!output || !output->connected)
            return "output " + std::to_string(request.output) + " is not connected";
        if (output->modes.empty()) return output->name + " has no modes";
        if (request.source) {
            const RandrOutput* source = state.output(*request.source);
            CrtcSetting* shown = source ? working.showing(source->id) : nullptr;
            if (!shown)
                return (source ? source->name : std::to_string(*request.source)) + " shows nothing to mirror";
            // A copy, not the pointer, because detach() and the assignment below may change the
            // very entry it was read from.
            const CrtcSetting sourceSetting = *shown;
            // The source's very mode, else one of the output's own of that size, else its preferred one.
            std::uint32_t mode = output->modes.front();
            // An unknown source mode gives a size of 0x0 to look for.
            const auto& wanted =
                state.modes.count(sourceSetting.mode) ? state.modes.at(sourceSetting.mode) : RandrMode{};
            if (std::count(output->modes.begin(), output->modes.end(), sourceSetting.mode)) {
                mode = sourceSetting.mode;
            } else {
                // The first mode with the same width and height wins; refresh rates play no part.
                // For a 1920x1080 source, an output listing 2560x1440 and then 1920x1080 takes the
                // second. If none matches, the first mode in its list stays chosen.
                for (const std::uint32_t candidate : output->modes) {
                    const auto found = state.modes.find(candidate);
                    if (found != state.modes.end() && found->second.width == wanted.width &&
                        found->second.height == wanted.height) {
                        mode = candidate;
                        break;
                    }
                }
            }
            // The mirror gets a CRTC of its own at the source's position rather than joining the
            // source's CRTC, so the two can run different modes.
            const auto crtc = working.ownCrtcFor(*output);
            if (!crtc) return "no free CRTC for " + output->name;
            working.detach(output->id, *crtc);
            const RandrCrtc* info = state.crtc(*crtc);
            // The source's rotation is used if the chosen CRTC offers it, else the picture stays
            // upright.
            const std::uint16_t rotation =
                info && (info->rotations & sourceSetting.rotation) ? sourceSetting.rotation : kRotate0;
            working[*crtc] = {*crtc, sourceSetting.x, sourceSetting.y, mode, rotation, {output->id}};
            continue;
        }
        CrtcSetting* shown = working.showing(output->id);
        if (!shown) continue;  // shows nothing: nothing to un-mirror
        // The outputs that show the same place as this one.
        std::vector<std::uint32_t> group;
        for (const auto& o : state.outputs) {
            // Mirroring is recognised by the same top left corner, whether the outputs share one
            // CRTC or sit on two. Sizes are not compared.
            const CrtcSetting* other = working.showing(o.id);
            if (other && other->x == shown->x && other->y == shown->y) group.push_back(o.id);
        }
        // The group holds the output itself, so fewer than two means that it mirrors nothing and
        // may stay where it is.
        if (group.size() < 2) continue;
        // One member must keep the place or the group would leave a gap: the primary output if it
        // belongs, else the first in the snapshot's order. A request for the keeper itself changes
        // nothing; the others leave it.
        const std::uint32_t keeper =
            std::count(group.begin(), group.end(), state.primaryOutput) ? state.primaryOutput : group.front();
        if (output->id == keeper) continue;
        const auto crtc = working.ownCrtcFor(*output);
        if (!crtc) return "no free CRTC for " + output->name;
        // Read before the CRTC is overwritten. An output that already has this CRTC to itself
        // keeps its rotation; one that moves to an idle CRTC starts upright.
        const std::uint16_t rotation = working[*crtc].outputs == std::vector<std::uint32_t>{output->id}
                                           ? working[*crtc].rotation
                                           : kRotate0;
        working.detach(output->id, *crtc);
        working[*crtc].mode = 0;  // so its old place does not count for the right edge
        // For two outputs mirrored at (0,0) in 1920x1080, the one that leaves goes to (1920,0) in
        // the first mode of its list, and the screen grows to hold both.
        const int x = working.rightEdge();
        if (x > INT16_MAX) return "no room right of the other screens for " + output->name;
        working[*crtc] = {*crtc,       static_cast<std::int16_t>(x), 0, output->modes.front(), rotation,
                          {output->id}};
    }
    return working.plan();
}

// Sets the given corners and leaves outputs that are not named where they are, then shifts the
// whole arrangement. The final coordinates can therefore differ from those asked for, while the
// distances between outputs stay the same.
std::variant<RandrPlan, std::string> planPlacement(const RandrState& state,
                                                   const std::map<std::uint32_t, std::pair<int, int>>& origins) {
    Working working(state);
    constexpr int kLimit = std::numeric_limits<std::int16_t>::max();
    for (const auto& [outputId, origin] : origins) {
        CrtcSetting* shown = working.showing(outputId);
        const RandrOutput* output = state.output(outputId);
        if (!shown || !output) return "output " + std::to_string(outputId) + " shows nothing";
        if (shown->outputs.size() > 1) {
            return output->name + " shares its picture with another output: the two move only together";
        }
        // Checked before the casts below, which would otherwise wrap: 40000 does not fit 16 bits.
        // Negative places are fine here, since shiftToOrigin() removes them.
        if (std::abs(origin.first) > kLimit || std::abs(origin.second) > kLimit) {
            return "(" + std::to_string(origin.first) + "," + std::to_string(origin.second) +
                   ") is beyond RandR's coordinates";
        }
        shown->x = static_cast<std::int16_t>(origin.first);
        shown->y = static_cast<std::int16_t>(origin.second);
    }
    if (!working.shiftToOrigin()) return "the arrangement is wider than RandR's coordinates";
    return working.plan();
}

// Changes the rotation of the CRTC that shows the output and lets plan() work out the new screen
// size. The other CRTCs keep their positions.
std::variant<RandrPlan, std::string> planRotation(const RandrState& state, std::uint32_t outputId,
                                                  int degrees) {
    const auto bit = rotationBitOf(degrees);
    if (!bit) return std::to_string(degrees) + " degrees is no rotation RandR knows";
    Working working(state);
    CrtcSetting* shown = working.showing(outputId);
    const RandrOutput* output = state.output(outputId);
    if (!shown || !output) return "output " + std::to_string(outputId) + " shows nothing";
    // What a CRTC can do is only in the snapshot; CrtcSetting holds just the values to set.
    const RandrCrtc* info = state.crtc(shown->crtc);
    if (!info || !(info->rotations & *bit)) {
        return "the CRTC of " + output->name + " offers no rotation of " + std::to_string(degrees) +
               " degrees";
    }
    shown->rotation = *bit;
    return working.plan();
}

namespace {

class XcbRandrCalls final : public RandrCalls {
public:
    // firstError is the number at which the server begins RandR's own error codes; errorText()
    // needs it to name them.
    XcbRandrCalls(std::shared_ptr<X11Connection> connection, std::uint8_t firstError)
        : connection_(std::move(connection)), firstError_(firstError) {}

    // Takes the snapshot, one request and reply at a time. Without the resources or the root
    // window's geometry there is no state at all. The size range and primary output may be
    // missing, and a CRTC or output whose info does not arrive is left out.
    std::optional<RandrState> read() override {
        if (!connection_->isOpen()) return std::nullopt;
        xcb_connection_t* c = connection_->connection();
        const xcb_window_t root = connection_->root();
        // The "current" request returns what the server already knows. The older one may make it
        // probe the connectors, which can take long.
        auto resources = owned(xcb_randr_get_screen_resources_current_reply(
            c, xcb_randr_get_screen_resources_current(c, root), nullptr));
        auto geometry = owned(xcb_get_geometry_reply(c, xcb_get_geometry(c, root), nullptr));
        if (!resources || !geometry) return std::nullopt;
        RandrState state;
        state.width = geometry->width;
        state.height = geometry->height;
        // Kept for apply(), which hands it back so that the server can tell whether the plan was
        // made from an outdated configuration.
        state.configTimestamp = resources->config_timestamp;
        if (auto range = owned(xcb_randr_get_screen_size_range_reply(
                c, xcb_randr_get_screen_size_range(c, root), nullptr))) {
            state.maxWidth = range->max_width;
            state.maxHeight = range->max_height;
        }
        if (auto primary = owned(
                xcb_randr_get_output_primary_reply(c, xcb_randr_get_output_primary(c, root), nullptr))) {
            state.primaryOutput = primary->output;
        }
        const auto* modes = xcb_randr_get_screen_resources_current_modes(resources.get());
        for (int i = 0; i < xcb_randr_get_screen_resources_current_modes_length(resources.get()); ++i) {
            state.modes[modes[i].id] = {modes[i].id, modes[i].width, modes[i].height};
        }
        const auto* crtcs = xcb_randr_get_screen_resources_current_crtcs(resources.get());
        for (int i = 0; i < xcb_randr_get_screen_resources_current_crtcs_length(resources.get()); ++i) {
            auto info = owned(xcb_randr_get_crtc_info_reply(
                c, xcb_randr_get_crtc_info(c, crtcs[i], resources->config_timestamp), nullptr));
            if (!info) continue;
            const auto* outputs = xcb_randr_get_crtc_info_outputs(info.get());
            state.crtcs.push_back({crtcs[i],
                                   info->x,
                                   info->y,
                                   info->width,
                                   info->height,
                                   info->mode,
                                   info->rotation,
                                   info->rotations,
                                   {outputs, outputs + xcb_randr_get_crtc_info_outputs_length(info.get())}});
        }
        const xcb_atom_t edid = edidAtom(c);
        const auto* outputs = xcb_randr_get_screen_resources_current_outputs(resources.get());
        for (int i = 0; i < xcb_randr_get_screen_resources_current_outputs_length(resources.get()); ++i) {
            auto info = owned(xcb_randr_get_output_info_reply(
                c, xcb_randr_get_output_info(c, outputs[i], resources->config_timestamp), nullptr));
            if (!info) continue;
            RandrOutput output;
            output.id = outputs[i];
            const auto* name = reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get()));
            output.name.assign(name, name + xcb_randr_get_output_info_name_length(info.get()));
            output.connected = info->connection == XCB_RANDR_CONNECTION_CONNECTED;
            output.crtc = info->crtc;
            const auto* possible = xcb_randr_get_output_info_crtcs(info.get());
            output.crtcs.assign(possible, possible + xcb_randr_get_output_info_crtcs_length(info.get()));
            const auto* own = xcb_randr_get_output_info_modes(info.get());
            output.modes.assign(own, own + xcb_randr_get_output_info_modes_length(info.get()));
            output.preferredCount = info->num_preferred;
            // The length counts units of four bytes, so 64 asks for up to 256 bytes: the 128-byte
            // base block and one extension.
            if (auto property = owned(xcb_randr_get_output_property_reply(
                    c, xcb_randr_get_output_property(c, outputs[i], edid, XCB_ATOM_ANY, 0, 64, 0, 0),
                    nullptr))) {
                // EDID is a string of bytes, so another format, including the one for a missing
                // property, leaves edid as it was.
                if (property->format == 8) {
                    const auto* data = xcb_randr_get_output_property_data(property.get());
                    output.edid.assign(data,
                                       data + xcb_randr_get_output_property_data_length(property.get()));
                }
            }
            state.outputs.push_back(std::move(output));
        }
        return state;
    }

    // Returns an empty string on success, else the reason, and stops at the first refusal. Turning
    // a lone 1920x1080 picture by 90 degrees plans a 1080x1920 screen: the screen first grows to
    // 1920x1920, the CRTC turns, and the screen then shrinks to 1080x1920.
    std::string apply(const RandrState& before, const RandrPlan& plan) override {
        if (!connection_->isOpen()) return "the X server connection is closed";
        xcb_connection_t* c = connection_->connection();
        // Grown first so every CRTC fits while it moves; shrunk last to the new arrangement.
        const std::uint16_t wideWidth = std::max(before.width, plan.width);
        const std::uint16_t wideHeight = std::max(before.height, plan.height);
        if (wideWidth != before.width || wideHeight != before.height) {
            if (auto error = setScreenSize(wideWidth, wideHeight); !error.empty()) return error;
        }
        // CRTCs that give up outputs or switch off go first, so no output is on two CRTCs at once.
        std::vector<CrtcSetting> ordered = plan.crtcs;
        // Stable, so the CRTCs within both halves keep the plan's order. When two outputs on one
        // CRTC part, that CRTC goes from two outputs to one first, and the idle CRTC then takes
        // the output set free.
        std::stable_partition(ordered.begin(), ordered.end(), [&before](const CrtcSetting& setting) {
            const RandrCrtc* old = before.crtc(setting.crtc);
            return setting.mode == 0 || (old && setting.outputs.size() < old->outputs.size());
        });
        for (const auto& setting : ordered) {
            // The snapshot's configuration time lets the server refuse a plan based on an older
            // configuration, which statusText() reports as "invalid config time".
            const auto cookie = xcb_randr_set_crtc_config(
                c, setting.crtc, XCB_CURRENT_TIME, before.configTimestamp, setting.x, setting.y, setting.mode,
                setting.rotation, static_cast<std::uint32_t>(setting.outputs.size()), setting.outputs.data());
            xcb_generic_error_t* error = nullptr;
            auto reply = owned(xcb_randr_set_crtc_config_reply(c, cookie, &error));
            // xcb hands errors over as malloc'd memory that the caller must release with free, so
            // the text is built first.
            if (error) {
                const std::string reason = errorText(*error);
                std::free(error);
                return reason;
            }
            // A request can be refused without an X error; the reason is then only in the reply's
            // status.
            if (reply && reply->status != XCB_RANDR_SET_CONFIG_SUCCESS) return statusText(reply->status);
        }
        // Skipped when the growth above, or the old size, already equals the planned one.
        if (plan.width != wideWidth || plan.height != wideHeight) {
            if (auto error = setScreenSize(plan.width, plan.height); !error.empty()) return error;
        }
        return {};
    }

private:
    static xcb_atom_t edidAtom(xcb_connection_t* c) { return internAtom(c, "EDID"); }

    std::string setScreenSize(std::uint16_t width, std::uint16_t height) {
        xcb_connection_t* c = connection_->connection();
        // Millimetres at 96 dots per inch, as the server assumes for a screen that reports none.
        const auto mm = [](std::uint16_t pixels) { return static_cast<std::uint32_t>(pixels * 254 / 960); };
        // The checked form waits for the server's verdict, so a refusal is known before the CRTCs
        // are touched. The size in millimetres goes along: 1920 pixels are 1920 * 254 / 960 = 508.
        xcb_generic_error_t* error = xcb_request_check(
            c,
            xcb_randr_set_screen_size_checked(c, connection_->root(), width, height, mm(width), mm(height)));
        if (!error) return {};
        const std::string reason =
            "screen size " + std::to_string(width) + "x" + std::to_string(height) + ": " + errorText(*error);
        std::free(error);
        return reason;
    }

    // Core X errors have fixed numbers, while an extension's are counted from a base the server
    // assigns. With a base of 147, code 148 is BadCrtc and 149 BadMode. Codes not listed are given
    // as a number.
    std::string errorText(const xcb_generic_error_t& error) const {
        std::string name;
        switch (error.error_code) {
            case XCB_VALUE:
                name = "BadValue";
                break;
            case XCB_MATCH:
                name = "BadMatch";
                break;
            case XCB_ALLOC:
                name = "BadAlloc";
                break;
            default:
                if (error.error_code == firstError_ + XCB_RANDR_BAD_OUTPUT) name = "BadOutput";
                if (error.error_code == firstError_ + XCB_RANDR_BAD_CRTC) name = "BadCrtc";
                if (error.error_code == firstError_ + XCB_RANDR_BAD_MODE) name = "BadMode";
        }
        return "the X server refused it: " +
               (name.empty() ? "error " + std::to_string(error.error_code) : name);
    }

    static std::string statusText(std::uint8_t status) {
        switch (status) {
            case XCB_RANDR_SET_CONFIG_INVALID_CONFIG_TIME:
                return "RandR refused it: the configuration changed meanwhile (invalid config time)";
            case XCB_RANDR_SET_CONFIG_INVALID_TIME:
                return "RandR refused it: invalid time";
            default:
                return "RandR refused it: the change failed";
        }
    }

    std::shared_ptr<X11Connection> connection_;
    std::uint8_t firstError_;
};

}  // namespace

// Null without an open connection or with a RandR older than 1.3, the version that brought the
// current-resources and primary-output requests read() relies on.
std::unique_ptr<RandrCalls> makeXcbRandrCalls(std::shared_ptr<X11Connection> connection) {
    if (!connection || !connection->isOpen()) return nullptr;
    const auto version = xcb::randrVersion(connection->connection());
    if (!version || !version->atLeast(1, 3)) return nullptr;
    return std::make_unique<XcbRandrCalls>(std::move(connection), version->firstError);
}

// Collects mirror requests and carries them out together in complete(), at most once. It refers to
// its owner, which must outlive it.
class X11DisplayConfiguration::RandrChange final : public DisplayConfiguration::Change {
public:
    explicit RandrChange(X11DisplayConfiguration& owner) : owner_(owner) {}
    // Only notes the request; display numbers are looked up in complete(), against the state read
    // there.
    void setMirror(std::uint32_t display, std::optional<std::uint32_t> source) override {
        requests_.emplace_back(display, source);
    }
    // Returns true also when the arrangement is already as asked and nothing was sent. After an
    // earlier complete() or a cancel() it returns false and does nothing.
    bool complete(bool permanent) override {
        if (done_) return false;
        done_ = true;
        // Held from the read to the apply. The owner's outputOf() and apply() do not lock it
        // themselves and count on the caller for that.
        std::lock_guard lock(owner_.mutex_);
        const auto state = owner_.calls_->read();
        if (!state) {
            owner_.log_("[DisplayConfiguration] mirroring not changed: the X server does not answer");
            return false;
        }
        std::vector<MirrorRequest> requests;
        for (const auto& [display, source] : requests_) {
            const auto output = owner_.outputOf(*state, display);
            const auto sourceOutput = source ? owner_.outputOf(*state, *source) : std::nullopt;
            // The message names the display that was not found: the source if the output itself is
            // known, else the output's display.
            if (!output || (source && !sourceOutput)) {
                owner_.log_("[DisplayConfiguration] mirroring not changed: no RandR output shows display " +
                            std::to_string(output ? *source : display));
                return false;
            }
            requests.push_back({*output, sourceOutput});
        }
        const auto plan = planMirrors(*state, requests);
        if (const auto* reason = std::get_if<std::string>(&plan)) {
            owner_.log_("[DisplayConfiguration] mirroring not changed: " + *reason);
            return false;
        }
        const auto& chosen = std::get<RandrPlan>(plan);
        if (chosen.crtcs.empty()) return true;
        if (!owner_.apply(*state, chosen, "mirroring")) return false;
        // Only the first change that is not permanent saves its snapshot. A second one would save
        // an arrangement already changed, and the original would be lost.
        if (!permanent && !owner_.restoreAtEnd_) owner_.restoreAtEnd_ = state;
        return true;
    }
    void cancel() override { done_ = true; }

private:
    X11DisplayConfiguration& owner_;
    std::vector<std::pair<std::uint32_t, std::optional<std::uint32_t>>> requests_;
    bool done_ = false;
};

// An empty log is replaced by one that does nothing, so log_ can be called without a check.
X11DisplayConfiguration::X11DisplayConfiguration(std::unique_ptr<RandrCalls> calls, ConnectorNumbers numbers,
                                                 LogLine log)
    : calls_(std::move(calls)),
      numbers_(std::move(numbers)),
      log_(log ? std::move(log) : [](const std::string&) {}) {}

X11DisplayConfiguration::~X11DisplayConfiguration() { undoChangesForThisRun(); }

// Runs from the destructor and may be called earlier; without a saved arrangement it does nothing.
// If the server does not answer, the saved one is kept for a later call.
void X11DisplayConfiguration::undoChangesForThisRun() {
    std::lock_guard lock(mutex_);
    if (!restoreAtEnd_) return;
    // What was changed for this run only goes back as it was.
    const auto now = calls_->read();
    if (!now) return;
    // The plan lists all CRTCs of the saved snapshot, changed or not. It is applied against a
    // fresh read, because apply() needs the present screen size to decide on growing, and the
    // present configuration time.
    RandrPlan plan{{}, restoreAtEnd_->width, restoreAtEnd_->height};
    for (const auto& c : restoreAtEnd_->crtcs)
        plan.crtcs.push_back({c.id, c.x, c.y, c.mode, c.rotation, c.outputs});
    apply(*now, plan, "restoring the arrangement");
    restoreAtEnd_.reset();
}

std::unique_ptr<DisplayConfiguration::Change> X11DisplayConfiguration::begin() {
    return std::make_unique<RandrChange>(*this);
}

// Gives each output in the snapshot a number, so callers can use at() with an output's id. A
// number derived from the output's name comes first; where a connector matches the output, the
// connector's number replaces it.
std::map<std::uint32_t, std::uint32_t> X11DisplayConfiguration::numbersOf(const RandrState& state) const {
    std::vector<ArrangedScreen> screens;
    // Where each output shows its picture, for a connector found by its size alone.
    for (const auto& output : state.outputs) {
        ArrangedScreen screen{output.name, {output.name}, output.edid, {}, 0, {}};
        const RandrCrtc* crtc = state.crtc(output.crtc);
        if (output.connected && crtc && crtc->mode != 0) {
            screen.bounds = {static_cast<double>(crtc->x), static_cast<double>(crtc->y),
                             static_cast<double>(crtc->width), static_cast<double>(crtc->height)};
            screen.rotationDegrees = degreesOf(crtc->rotation);
        }
        // Outputs that are off are added as well, without bounds, to keep screens parallel to
        // state.outputs. The matching below uses one index for both.
        screens.push_back(std::move(screen));
    }
    std::map<std::uint32_t, std::uint32_t> numbers;
    for (const auto& output : state.outputs)
        numbers[output.id] = DrmDisplayRegistry::derivedDisplayNumber(output.name);
    const auto connectors =
        numbers_ ? numbers_() : std::vector<std::pair<ConnectorIdentity, std::uint32_t>>{};
    std::vector<ConnectorIdentity> identities;
    for (const auto& [identity, number] : connectors) identities.push_back(identity);
    const auto match = matchConnectorsToScreens(identities, screens);
    for (std::size_t i = 0; i < match.size(); ++i) {
        // i counts connectors and match[i] screens, so the number comes from the connector and the
        // id from the output at the same index as the screen.
        if (match[i]) numbers[state.outputs[*match[i]].id] = connectors[i].second;
    }
    return numbers;
}

// The reverse of numbersOf(), which it works out anew on each call. If two outputs had the same
// number, the one with the lower id would be returned.
std::optional<std::uint32_t> X11DisplayConfiguration::outputOf(const RandrState& state,
                                                               std::uint32_t display) const {
    for (const auto& [output, number] : numbersOf(state)) {
        if (number == display) return output;
    }
    return std::nullopt;
}

// Sends the plan and logs a refusal under the name in what. The caller must hold mutex_.
bool X11DisplayConfiguration::apply(const RandrState& before, const RandrPlan& plan,
                                    const std::string& what) {
    const std::string reason = calls_->apply(before, plan);
    if (reason.empty()) return true;
    log_("[DisplayConfiguration] " + what + " refused: " + reason);
    return false;
}

// Lists displays that show a picture, in the snapshot's order. nullopt means that the server did
// not answer, an empty list that nothing is shown or maxCount is 0.
std::optional<std::vector<std::uint32_t>> X11DisplayConfiguration::activeDisplays(
    std::size_t maxCount) const {
    std::lock_guard lock(mutex_);
    const auto state = calls_->read();
    if (!state) return std::nullopt;
    const auto numbers = numbersOf(*state);
    std::vector<std::uint32_t> displays;
    for (const auto& output : state->outputs) {
        const RandrCrtc* crtc = state->crtc(output.crtc);
        if (!output.connected || !crtc || crtc->mode == 0) continue;
        // Checked after the filter, so outputs that are off do not use up the count.
        if (displays.size() == maxCount) break;
        displays.push_back(numbers.at(output.id));
    }
    return displays;
}

std::vector<PanelDisplay> X11DisplayConfiguration::displays() const {
    std::lock_guard lock(mutex_);
    const auto state = calls_->read();
    if (!state) return {};
    const auto numbers = numbersOf(*state);
    std::vector<PanelDisplay> panels;
    for (const auto& output : state->outputs) {
        const RandrCrtc* crtc = state->crtc(output.crtc);
        if (!output.connected || !crtc || crtc->mode == 0) continue;
        // One of the three turns is enough; the reason in words is filled in only when there is
        // none.
        const bool turns = (crtc->rotations & kAnyTurn) != 0;
        panels.push_back({numbers.at(output.id), false, false, turns,
                          degreesOf(crtc->rotation),
                          turns ? std::string{} : "the X server's driver offers no rotation of " + output.name});
    }
    return panels;
}

void X11DisplayConfiguration::setPreferHDRModes(std::uint32_t displayID, bool) {
    log_("[DisplaySettings] display " + std::to_string(displayID) + ": no X11 desktop offers HDR modes");
}

// Reports through tellOutcome() on each path, refused or applied, and logs the refusals.
void X11DisplayConfiguration::setOrientation(std::uint32_t displayID, int degrees, OrientationRequest) {
    std::lock_guard lock(mutex_);
    const auto state = calls_->read();
    const auto output = state ? outputOf(*state, displayID) : std::nullopt;
    // The inner lookup cannot be null, as outputOf() returns only ids of outputs in this snapshot.
    const RandrCrtc* crtc = output ? state->crtc(state->output(*output)->crtc) : nullptr;
    // -1 stands for an unknown rotation, when the display or its CRTC was not found.
    const int before = crtc ? degreesOf(crtc->rotation) : -1;
    const auto refuse = [&](const std::string& reason) {
        log_("[DisplaySettings] rotation not changed: " + reason);
        tellOutcome({displayID, degrees, OrientationOutcome::Kind::refused, reason, before});
    };
    if (!state) return refuse("the X server does not answer");
    if (!output) return refuse("no RandR output shows display " + std::to_string(displayID));
    const auto plan = planRotation(*state, *output, degrees);
    if (const auto* reason = std::get_if<std::string>(&plan)) return refuse(*reason);
    const auto& chosen = std::get<RandrPlan>(plan);
    // A display already turned as asked gives an empty plan: nothing is sent, and the outcome is
    // still "applied".
    if (!chosen.crtcs.empty()) {
        const std::string reason = calls_->apply(*state, chosen);
        if (!reason.empty()) {
            log_("[DisplaySettings] rotation refused: " + reason);
            return tellOutcome({displayID, degrees, OrientationOutcome::Kind::refused, reason, before});
        }
    }
    tellOutcome({displayID, degrees, OrientationOutcome::Kind::applied, {}, degrees});
}

// Reports positions as the server has them, after the shift to (0,0) that place() may have caused.
// The sizes are the CRTC's own and already count the rotation.
std::optional<std::vector<X11DisplayConfiguration::PlacedOutput>> X11DisplayConfiguration::placedOutputs() const {
    std::lock_guard lock(mutex_);
    const auto state = calls_->read();
    if (!state) return std::nullopt;
    const auto numbers = numbersOf(*state);
    std::vector<PlacedOutput> placed;
    for (const auto& output : state->outputs) {
        const RandrCrtc* crtc = state->crtc(output.crtc);
        if (!output.connected || !crtc || crtc->mode == 0) continue;
        placed.push_back({numbers.at(output.id), output.name,
                          {static_cast<double>(crtc->x), static_cast<double>(crtc->y),
                           static_cast<double>(crtc->width), static_cast<double>(crtc->height)},
                          degreesOf(crtc->rotation), output.id == state->primaryOutput});
    }
    return placed;
}

// Returns an empty string on success, else the reason, and leaves logging to the caller. All
// displays must be found before anything is planned, so one unknown number means that nothing
// moves.
std::string X11DisplayConfiguration::place(const std::map<std::uint32_t, std::pair<int, int>>& origins) {
    std::lock_guard lock(mutex_);
    const auto state = calls_->read();
    if (!state) return "the X server does not answer";
    std::map<std::uint32_t, std::pair<int, int>> byOutput;
    for (const auto& [display, origin] : origins) {
        const auto output = outputOf(*state, display);
        if (!output) return "no RandR output shows display " + std::to_string(display);
        byOutput[*output] = origin;
    }
    const auto plan = planPlacement(*state, byOutput);
    if (const auto* reason = std::get_if<std::string>(&plan)) return *reason;
    const auto& chosen = std::get<RandrPlan>(plan);
    if (chosen.crtcs.empty()) return {};
    // For the X session, as asked: not put back as this object ends.
    return calls_->apply(*state, chosen);
}

// 0 stands both for upright and for a display that is unknown or shows nothing.
double X11DisplayConfiguration::rotation(std::uint32_t displayID) const {
    std::lock_guard lock(mutex_);
    const auto state = calls_->read();
    const auto output = state ? outputOf(*state, displayID) : std::nullopt;
    if (!output) return 0;
    const RandrCrtc* crtc = state->crtc(state->output(*output)->crtc);
    return crtc ? degreesOf(crtc->rotation) : 0;
}

}  // namespace lumora::platform
