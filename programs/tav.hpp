// The intro as a program to run: its entry, its division of the virtual screen, and the
// key a headless run presses after one whole colour cycle. This description is what the
// host, the web page and the DOS start-up read; the intro itself never looks at it, and
// it lives apart from the intro so that the units know nothing of the platform but the
// seam's dos.hpp.
#pragma once

#include "platform/seam/program.hpp"

namespace tav {

extern const platform::Program kProgram;

using platform::ScreenArea;

// The virtual screen as the intro uses it. Each display half holds the same layout;
// the frame loop draws into one while the other is shown. Where areas overlap, the
// later, smaller one names what the pixels are for.
inline constexpr ScreenArea kScreenAreas[] = {
    {"upper half", 0, 239, 0, 319},           {"lower half", 240, 479, 0, 319},
    {"bars, upper", 0, 50, 0, 319},           {"bars, lower", 240, 290, 0, 319},
    {"rule lines, upper", 56, 59, 0, 319},    {"rule lines, upper", 91, 94, 0, 319},
    {"rule lines, lower", 296, 299, 0, 319},  {"rule lines, lower", 331, 334, 0, 319},
    {"scroller, upper", 62, 88, 0, 360},      {"scroller, lower", 302, 328, 0, 360},
    {"glyph entry, upper", 62, 88, 320, 360}, {"glyph entry, lower", 302, 328, 320, 360},
    {"logo, upper", 110, 228, 30, 274},       {"logo, lower", 350, 468, 30, 274},
    {"bar template", 481, 489, 0, 319},
};

}  // namespace tav
