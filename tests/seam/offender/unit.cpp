// A unit that reaches past the seam into the emulated machine, and into the record of a
// program that only a program's description fills in: the include check must refuse
// both. Never compiled.
#include "platform/pc/machine.hpp"
#include "platform/seam/dos.hpp"
#include "platform/seam/program.hpp"
