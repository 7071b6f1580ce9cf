// Small programs on the DOS start-up, each one way of ending.
#pragma once

namespace runtime_test {

// Mode 13h, then a divide by zero: the run-time's message, in text mode again.
int divide();
// Points the interrupt vectors the run-time keeps (0, 4, 5, 6) elsewhere, then ends
// with status 7: the run-time must put them back.
int vectors();
// 62,000 bytes of .bss: the image must not link (with the stack they pass 64 KiB).
int big_bss();
// Reads a table that lies past 64 KiB by its absolute address: the image must not
// link (a 16-bit displacement cannot reach it).
int far_data();

}  // namespace runtime_test
