// The intro: display start-up, logo drop-in, frame loop, back to text mode.
#pragma once

namespace tav {

void main();

}  // namespace tav
