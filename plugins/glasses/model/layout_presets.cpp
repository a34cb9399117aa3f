/*
 * Holds the fixed layout texts and picks the game one for a stored ratio. The texts are views onto
 * string literals, so they stay valid for the whole run and can be handed out without copying. The
 * header has to be included here: its extern declarations give these const objects external
 * linkage. In the work layout the screens start at columns 42, 59 and 76, each 16 wide, which
 * leaves one free column between neighbours.
 */
#include "model/layout_presets.h"

namespace lumora::veyra {

// The texts are sent byte for byte: their key order, indentation and the missing final line feed
// are part of them.
const std::string_view workLayoutPreset = R"json([
  {
    "IsPhysicalDisplay" : true,
    "Y" : 23,
    "Top" : 0,
    "DisplayID" : 1,
    "X" : 59,
    "DisplayIndex" : 1,
    "VRes" : 1117,
    "Height" : 10,
    "HRes" : 1728,
    "Width" : 16,
    "Left" : 0
  },
  {
    "Top" : 23,
    "DisplayID" : -1,
    "Y" : 23,
    "Height" : 9,
    "DisplayIndex" : 2,
    "VRes" : 0,
    "HRes" : 0,
    "Width" : 16,
    "X" : 42,
    "Left" : 42,
    "IsPhysicalDisplay" : false
  },
  {
    "IsPhysicalDisplay" : false,
    "Y" : 23,
    "Top" : 23,
    "DisplayID" : -1,
    "X" : 76,
    "DisplayIndex" : 3,
    "VRes" : 0,
    "Height" : 9,
    "HRes" : 0,
    "Width" : 16,
    "Left" : 76
  }
])json";

// The four spaces before the opening bracket belong to the text. The virtual screen covers rows 23
// to 31 and the physical one starts at row 33, so row 32 stays free between them.
const std::string_view gameLayoutPreset16x9 = R"json(    [
      {
        "Width" : 16,
        "DisplayIndex" : 2,
        "Top" : 0,
        "DisplayID" : -1,
        "Y" : 23,
        "HRes" : 1728,
        "X" : 59,
        "Height" : 9,
        "VRes" : 1117,
        "Left" : 0,
        "IsPhysicalDisplay" : false
      },
      {
        "Width" : 16,
        "DisplayIndex" : 1,
        "Top" : 0,
        "DisplayID" : 1,
        "Y" : 33,
        "HRes" : 1728,
        "X" : 59,
        "Height" : 10,
        "VRes" : 1117,
        "Left" : 0,
        "IsPhysicalDisplay" : true
      }
    ])json";

// A wider virtual screen moves left to stay centred over the physical one: 51 + 32 / 2 and 59 + 16
// / 2 are both column 67.
const std::string_view gameLayoutPreset32x9 = R"json(    [
      {
        "Width" : 32,
        "DisplayIndex" : 2,
        "Top" : 0,
        "DisplayID" : -1,
        "Y" : 23,
        "HRes" : 1728,
        "X" : 51,
        "Height" : 9,
        "VRes" : 1117,
        "Left" : 0,
        "IsPhysicalDisplay" : false
      },
      {
        "Width" : 16,
        "DisplayIndex" : 1,
        "Top" : 0,
        "DisplayID" : 1,
        "Y" : 33,
        "HRes" : 1728,
        "X" : 59,
        "Height" : 10,
        "VRes" : 1117,
        "Left" : 0,
        "IsPhysicalDisplay" : true
      }
    ])json";

// Centred on the same column, as 43 + 48 / 2 is 67; a change of width needs a matching change of
// X.
const std::string_view gameLayoutPreset48x9 = R"json(    [
      {
        "Width" : 48,
        "DisplayIndex" : 2,
        "Top" : 0,
        "DisplayID" : -1,
        "Y" : 23,
        "HRes" : 1728,
        "X" : 43,
        "Height" : 9,
        "VRes" : 1117,
        "Left" : 0,
        "IsPhysicalDisplay" : false
      },
      {
        "Width" : 16,
        "DisplayIndex" : 1,
        "Top" : 0,
        "DisplayID" : 1,
        "Y" : 33,
        "HRes" : 1728,
        "X" : 59,
        "Height" : 10,
        "VRes" : 1117,
        "Left" : 0,
        "IsPhysicalDisplay" : true
      }
    ])json";

// The virtual screen is 26 rows high from row 10, so it ends before row 36. The physical screen
// therefore sits at row 37 here, not 33, which keeps the one free row.
const std::string_view unlimitedLayoutPreset = R"json(    [
      {
        "Width" : 48,
        "DisplayIndex" : 2,
        "Top" : 0,
        "DisplayID" : -1,
        "Y" : 10,
        "HRes" : 1728,
        "X" : 43,
        "Height" : 26,
        "VRes" : 1117,
        "Left" : 0,
        "IsPhysicalDisplay" : false
      },
      {
        "Width" : 16,
        "DisplayIndex" : 1,
        "Top" : 0,
        "DisplayID" : 1,
        "Y" : 37,
        "HRes" : 1728,
        "X" : 59,
        "Height" : 10,
        "VRes" : 1117,
        "Left" : 0,
        "IsPhysicalDisplay" : true
      }
    ])json";

// Takes the raw number as stored, so it may be anything. The other known ratios, 219, 1618 and
// 1632, have no game preset and give nullopt, just like an unknown number.
std::optional<std::string_view> gameLayoutPreset(std::int64_t ratio) {
    switch (ratio) {
        case 169:
            return gameLayoutPreset16x9;
        case 329:
            return gameLayoutPreset32x9;
        case 489:
            return gameLayoutPreset48x9;
        default:
            return std::nullopt;
    }
}

}  // namespace lumora::veyra
