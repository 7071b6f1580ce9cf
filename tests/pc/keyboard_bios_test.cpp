// The keyboard BIOS: int 16h over the type-ahead buffer the machine fills.
#include <gtest/gtest.h>

#include "platform/pc/machine.hpp"
#include "platform/seam/dos.hpp"

using namespace platform;
using platform::pc::Machine;
using platform::pc::MachineScope;

namespace {

TEST(KeyboardBios, LookLeavesTheKeyAndTakeRemovesIt) {
  Machine m;
  MachineScope scope(m);
  Regs r;
  r.ah(0x01);
  int86(0x16, r);
  EXPECT_TRUE(r.zf);
  ASSERT_TRUE(m.push_key(0x1E61));
  ASSERT_TRUE(m.push_key(0x3B00));
  for (int i = 0; i < 2; ++i) {
    // The last call's answer is still in AX, so AH would be 0x1E and select another function;
    // clearing also drops the old zero flag.
    r = {};
    r.ah(0x01);
    int86(0x16, r);
    EXPECT_FALSE(r.zf);
    EXPECT_EQ(r.ax, 0x1E61);
  }
  // Cleared registers leave AH at 0, the call that takes the key.
  r = {};
  int86(0x16, r);
  EXPECT_EQ(r.ax, 0x1E61);
  r = {};
  int86(0x16, r);
  EXPECT_EQ(r.ax, 0x3B00);
  r = {};
  r.ah(0x01);
  int86(0x16, r);
  EXPECT_TRUE(r.zf);
}

TEST(KeyboardBios, BufferHoldsFifteenKeystrokesAndDropsTheSixteenth) {
  Machine m;
  MachineScope scope(m);
  for (uint16_t i = 0; i < 15; ++i) EXPECT_TRUE(m.push_key(static_cast<uint16_t>(0x1000 + i)));
  EXPECT_FALSE(m.push_key(0x2000));
  EXPECT_EQ(m.keys_buffered(), 15u);
  // The refused key must not have overwritten a waiting one: 0x1000 to 0x100E come out oldest
  // first.
  for (uint16_t i = 0; i < 15; ++i) {
    Regs r;
    int86(0x16, r);
    EXPECT_EQ(r.ax, 0x1000 + i);
  }
  // The ring wraps: after emptying, fifteen more fit again.
  for (uint16_t i = 0; i < 15; ++i) EXPECT_TRUE(m.push_key(i));
  EXPECT_FALSE(m.push_key(0x2000));
}

TEST(KeyboardBios, ReadWaitsRetraceByRetraceForAScheduledKey) {
  Machine m;
  MachineScope scope(m);
  m.schedule_key(5, 0x011B);
  Regs r;
  // The buffer is empty here, so the call itself has to let machine time pass until the key
  // arrives.
  int86(0x16, r);
  EXPECT_EQ(r.ax, 0x011B);
  // Retraces count from 0: a key due at retrace 5 arrives once six have begun.
  EXPECT_EQ(m.retraces_begun(), 6u);
}

}  // namespace
