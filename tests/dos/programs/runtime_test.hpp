// Small programs on the DOS start-up, each one way of ending.
#pragma once

namespace runtime_test {

// Mode 13h, then a divide by zero: the run-time's message, in text mode again.
int divide();
// Points the interrupt vectors the run-time keeps (0, 4, 5, 6) elsewhere, then ends
// with status 7: the run-time must put them back.
int vectors();
// Mode 13h, the vectors pointed elsewhere, then DOS asked for Ctrl+C (int 21h function
// 0Bh) until it has seen one: the run-time ends it. Status 9 if none came in 1,000 asks.
int ctrl_break();
// Mode 13h, the vectors pointed elsewhere, then a frame larger than the stack, filled
// as a palette on the stack would be; then a main loop of retrace waits that only the
// run-time can end, or (at_exit) straight back to the exit.
int stack_overflow();
int stack_overflow_at_exit();
// 62,000 bytes of .bss: the image must not link (with the stack they pass 64 KiB).
int big_bss();
// Reads a table that lies past 64 KiB by its absolute address: the image must not
// link (a 16-bit displacement cannot reach it).
int far_data();

}  // namespace runtime_test
