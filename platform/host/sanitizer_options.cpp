// The sanitizers' defaults for the tav program. Their run-time asks the program for
// these at start-up, before the window's module is loaded, so they live in the program
// itself; builds without the sanitizers never call them.

// What D-Bus and the GL driver, both loaded with the window's SDL, keep allocated to
// the end is theirs to free, and they never do.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:libGLX_mesa.so\n";
}
extern "C" const char* __lsan_default_options() {
  return "print_suppressions=0";
}
// The GL driver is built without frame pointers, so only the full unwinder sees SDL's
// part of such a stack, and with it the suppressions above.
extern "C" const char* __asan_default_options() {
  return "fast_unwind_on_malloc=0";
}
