// main.cpp: the process entry, for a build without CMake (tav_add_program makes its own).
#include "platform/host/start.hpp"

namespace hello {
extern const platform::Program kProgram;  // in hello.cpp
}

int main(int argc, char** argv) {
  return platform::host::start(hello::kProgram, argc, argv);
}
