// A unit that reaches past the seam into the emulated machine: the include check must
// refuse it. Never compiled.
#include "platform/seam/dos.hpp"
#include "platform/pc/machine.hpp"
