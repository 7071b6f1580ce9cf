// The script writer on its own: what a trace becomes, byte for byte.
#include "tests/crosscheck/script.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace crosscheck {
namespace {

using platform::pc::BusEvent;
using Kind = BusEvent::Kind;

// Leaves regs unset, so a test whose event needs registers must fill them in itself.
BusEvent event(Kind kind, uint32_t address, uint16_t value) {
  return {kind, address, value, 0};
}

// All events go in with one call and end() closes the script, hence the 0x00 that ends each
// expected script. The copy for out is taken after end(), so its reads() belong to the finished
// script.
std::vector<uint8_t> script_of(const std::vector<BusEvent>& events, ScriptWriter* out = nullptr) {
  ScriptWriter w;
  w.add(events);
  w.end();
  if (out != nullptr) *out = w;
  return w.bytes();
}

TEST(ScriptWriter, JoinsRunsAndKeepsEveryByteInOrder) {
  struct Case {
    const char* name;
    std::vector<BusEvent> events;
    std::vector<uint8_t> script;
  };
  // Addresses come out as segment, then offset, low bytes first: 0xA0010 gives 0x00, 0xA0, 0x10,
  // 0x00, followed by the count 2 and the two values. A move needs each write to repeat the value
  // just read (9, then 4), so it carries both addresses and a count but no data.
  const Case cases[] = {
      {"neighbouring writes: one write",
       {event(Kind::memory_write, 0xA0010, 1), event(Kind::memory_write, 0xA0011, 2)},
       {0x04, 0x00, 0xA0, 0x10, 0x00, 0x02, 0x00, 1, 2, 0x00}},
      {"one value: a fill",
       {event(Kind::memory_write, 0xB8000, 7), event(Kind::memory_write, 0xB8001, 7),
        event(Kind::memory_write, 0xB8002, 7)},
       {0x05, 0x00, 0xB8, 0x00, 0x00, 0x03, 0x00, 7, 0x00}},
      {"read a, write b what was read: a move",
       {event(Kind::memory_read, 0xA0100, 9), event(Kind::memory_write, 0xA0200, 9),
        event(Kind::memory_read, 0xA0101, 4), event(Kind::memory_write, 0xA0201, 4)},
       {0x07, 0x00, 0xA0, 0x00, 0x01, 0x00, 0xA0, 0x00, 0x02, 0x02, 0x00, 0x00}},
      {"a write of another value is no move: the read stays, logged",
       {event(Kind::memory_read, 0xA0100, 9), event(Kind::memory_write, 0xA0200, 5)},
       {0x06, 0x00, 0xA0, 0x00, 0x01, 0x01, 0x00, 0x04, 0x00, 0xA0, 0x00, 0x02, 0x01, 0x00, 5,
        0x00}},
      {"writes to one port: a string; a word write on its own",
       {event(Kind::port_write, 0x3C9, 1), event(Kind::port_write, 0x3C9, 2),
        event(Kind::port_write_word, 0x3C4, 0x0F02)},
       {0x0B, 0xC9, 0x03, 0x02, 0x00, 1, 2, 0x02, 0xC4, 0x03, 0x02, 0x0F, 0x00}},
      {"a status poll: the first read only; int 16h and ROM reads left out",
       {event(Kind::port_read, 0x3DA, 0), event(Kind::port_read, 0x3DA, 0),
        event(Kind::interrupt, 0x16, 0x0100), event(Kind::memory_read, 0xC0000, 3)},
       {0x03, 0xDA, 0x03, 0x00}},
  };
  for (const Case& c : cases) EXPECT_EQ(script_of(c.events), c.script) << c.name;
}

TEST(ScriptWriter, VideoBiosCallsKeepAllTheirRegisters) {
  // The eight words all differ, so two registers swapped would show. Each is written low byte
  // first, 0x1130 as 0x30, 0x11; the false at the end has no byte in the script.
  BusEvent call = event(Kind::interrupt, 0x10, 0x1130);
  call.regs = {0x1130, 0x0300, 0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666, false};
  EXPECT_EQ(script_of({call}),
            (std::vector<uint8_t>{0x08, 0x30, 0x11, 0x00, 0x03, 0x11, 0x11, 0x22, 0x22, 0x33, 0x33,
                                  0x44, 0x44, 0x55, 0x55, 0x66, 0x66, 0x00}));
}

// Writing 0x04 to port 0x3CE selects the index under which the read of 0x3CF is then expected. The
// two port writes add no expected reads, so two remain, in bus order.
TEST(ScriptWriter, ExpectsTheReadsTheReplayLogsWithTheirIndex) {
  ScriptWriter w;
  script_of({event(Kind::port_write, 0x3CE, 0x04), event(Kind::port_read, 0x3CF, 0x02),
             event(Kind::memory_read, 0xA0005, 0x77), event(Kind::port_write, 0x3C0, 0)},
            &w);
  ASSERT_EQ(w.reads().size(), 2u);
  EXPECT_TRUE(w.reads()[0].port);
  EXPECT_EQ(w.reads()[0].index, 0x04);
  EXPECT_EQ(w.reads()[0].value, 0x02);
  EXPECT_FALSE(w.reads()[1].port);
  EXPECT_EQ(w.reads()[1].address, 0xA0005u);
  EXPECT_EQ(w.reads()[1].value, 0x77);
}

// Both throw out of add(), whereas the int 16h call and the ROM read in the cases above are
// dropped without an error.
TEST(ScriptWriter, RefusesWhatTheReplayCannotDo) {
  ScriptWriter w;
  EXPECT_THROW(w.add(event(Kind::memory_write, 0x00400, 1)), std::invalid_argument);
  EXPECT_THROW(w.add(event(Kind::interrupt, 0x21, 0x4C00)), std::invalid_argument);
}

}  // namespace
}  // namespace crosscheck
