/*
 * Supplies two fixed sets of dialog colours and measures, each with an entry for the velmor,
 * standard and gaming looks, built anew on every call.
 */
#include "lumora/uikit/kit_palette.h"

namespace lumora::sdk {

DialogLooks messageDialogLooks() {
    // The result is dereferenced unchecked, so each literal passed here must be one that fromHex
    // can parse.
    const auto hex = [](const char* text) { return *Color::fromHex(text); };
    return DialogLooks{
        .velmor = {hex("#1A1E25"), hex("#23272F"), hex("#333845"), 1, 6, hex("#EBEBEB"), hex("#EBEBEB")},
        .standard = {hex("#FFFFFF"), hex("#FFFFFF"), hex("#333845"), 0, 6, hex("#000000"), hex("#1452CC")},
        .gaming = {Color::clear(), Color::clear(), hex("#5B5B5B"), 1, 6, hex("#FFFFFF"), hex("#FFFFFF")},
    };
}

// Mostly the message dialog's values in decimal (26, 30, 37 is #1A1E25); only velmor's last two
// colours differ from that set.
DialogLooks downloadDialogLooks() {
    return DialogLooks{
        .velmor = {Color::rgb(26, 30, 37), Color::rgb(35, 39, 47), Color::rgb(51, 56, 69), 1, 6,
                   Color::white(), Color::rgb(205, 172, 131)},
        .standard = {Color::white(), Color::white(), Color::rgb(51, 56, 69), 0, 6, Color::black(),
                     Color::rgb(20, 82, 204)},
        .gaming = {Color::clear(), Color::clear(), Color::rgb(91, 91, 91), 1, 6, Color::white(),
                   Color::white()},
    };
}

}  // namespace lumora::sdk
