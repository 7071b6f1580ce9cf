/*
 * Ties the tour's entry point to a table of rectangles saying where each part of its picture lies.
 * Bounds are inclusive, rows before columns, and mostly derived from tour.hpp's layout constants,
 * so they follow a moved part; text widths and the fills' columns 160 to 314 are literals to
 * update by hand.
 */
#include "examples/tour/program.hpp"

#include "examples/tour/tour.hpp"

namespace tour {

// Where the picture's parts lie, for the inside view.
constexpr platform::ScreenArea kAreas[] = {
    {"title", kTitleY, kTitleY + 7, kTitleX, kTitleX + 39 * 8 - 1},
    {"line fan", kFanY - kFanRadius, kFanY + kFanRadius, kFanX - kFanRadius, kFanX + kFanRadius},
    {"fills", kFills[0].y, kFills[11].y + kFillHeight - 1, 160, 314},
    {"ground and balls", kGroundY1, kGroundY2, kGroundX1, kGroundX2},
    {"latched copy", kCopyY, kCopyY + kGroundY2 - kGroundY1, kGroundX1 + kCopyShift, kGroundX2},
    {"copied strip", kStripToY, kStripToY + kStripY2 - kStripY1, kStripToX,
     kStripToX + kStripX2 - kStripX1},
    {"refused copy", kRefusedToY, kRefusedToY + 7, kRefusedToX, kRefusedToX + 26 * 8 - 1},
    {"points", kRampY, kIncY, kRampX, kRampX + kRampLength - 1},
    {"character set", kCharsetY, kCharsetY + 10 * kCharsetRows - 3, kCharsetX,
     kCharsetX + 8 * kCharsetPerRow - 1},
};

// Inside this namespace, main names tour::main. The record points at kAreas, whose static storage
// outlives it, and area_count follows the table's length, now 9.
extern const platform::Program kProgram = {
    .name = "tour",
    .about = "a tour of the Mode X library",
    .title = "A tour of the Mode X library",
    .entry = main,
    .areas = kAreas,
    .area_count = sizeof kAreas / sizeof kAreas[0],
};

}  // namespace tour
