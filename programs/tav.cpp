#include "programs/tav.hpp"

#include "intro/facts.hpp"
#include "intro/tav.hpp"

namespace tav {

// The fade begins as the second colour cycle does, so that a headless recording holds
// the whole intro once and its fade-out.
extern const platform::Program kProgram = {
    .name = "tav",
    .about = "the TAV intro",
    .title = "TAV",
    .entry = main,
    .areas = kScreenAreas,
    .area_count = sizeof kScreenAreas / sizeof kScreenAreas[0],
    .key = kEscapeKey,
    .key_at = kFirstFrameRefresh + kCycleRefreshes,
};

}  // namespace tav
