/*
 * Turns the bus traffic of a running machine into one script and keeps, for each snapshot in it,
 * the pictures to compare. run() sets machine_ for its duration, and the shots and reads_under()
 * use it unchecked, so they belong inside the program or at_refresh. Each shot drains the trace
 * first, so the script already holds the traffic behind the pictures kept. Replaying comes last,
 * since it ends the script.
 */
#include "tests/crosscheck/session.hpp"

#include "platform/pc/rom_font.hpp"
#include "tests/crosscheck/qemu.hpp"

namespace crosscheck {

using platform::pc::Machine;
using platform::pc::Refresh;

void Session::run(Machine& m, const std::function<void()>& program,
                  const std::function<void(const Refresh&)>& at_refresh) {
  machine_ = &m;
  platform::pc::MachineScope scope(m);
  m.set_trace(true);
  m.set_refresh_sink([&](const Refresh& r) {
    // Traffic from before this retrace must precede the wait in the script; a shot taken in
    // at_refresh then lands after both.
    drain();
    if (retraces_) writer_.retrace();
    if (at_refresh) at_refresh(r);
  });
  try {
    program();
  } catch (const platform::pc::StopRun&) {
  }
  drain();
  m.set_refresh_sink({});
  m.set_trace(false);
  machine_ = nullptr;
}

// Counts polls before clearing the trace: the high byte of value is the function, so 0x0100 counts
// and 0x1100 does not. Clearing keeps the next drain from adding the same events again.
void Session::drain() {
  for (const platform::pc::BusEvent& e : machine_->trace())
    keyboard_polls_ += e.kind == platform::pc::BusEvent::Kind::interrupt && e.address == 0x16 &&
                       (e.value >> 8) == 0x01;
  writer_.add(machine_->trace());
  machine_->clear_trace();
}

void Session::reads_under(const ExclusionRule& rule, const std::function<void()>& program) {
  // Events still pending were made outside the rule, so they are written before it is set; the
  // second drain writes the program's own before it is lifted.
  drain();
  writer_.set_read_rule(rule.applies_to(peer_) ? rule.name : nullptr);
  program();
  drain();
  writer_.set_read_rule(nullptr);
}

void Session::shot(const std::string& name, Rules rules) {
  machine_->wait_for_retrace();
  machine_->wait_for_retrace();
  drain();
  keep(name, rules);
}

void Session::shot_at_refresh(const std::string& name, Rules rules) {
  drain();
  keep(name, rules);
}

void Session::keep(const std::string& name, Rules rules) {
  Shot s;
  s.name = name;
  for (const ExclusionRule* rule : rules)
    if (rule->applies_to(peer_)) s.rules.push_back(rule);
  s.reads_before = writer_.reads().size();
  if (machine_->vga().ac.graphics()) {
    s.ours.push_back(machine_->compose_now());
  } else {
    // Cursor on and off, blink on and off: the counters' bits 3 and 4.
    for (uint64_t phase : {0, 8, 16, 24}) {
      Refresh r;
      machine_->vga().compose(r, machine_->text_memory(), platform::pc::kRomFont8x8.data(), phase);
      s.ours.push_back(std::move(r));
    }
  }
  if (!s.rules.empty()) {
    const Refresh& r = s.ours.front();
    // One mask, sized by the first picture, serves all phases. Rules 0 and 2 both excluding a
    // pixel give 5; a byte has room for eight rules.
    s.excluded.resize(static_cast<size_t>(r.width) * static_cast<size_t>(r.height));
    for (int y = 0; y < r.height; ++y) {
      for (int x = 0; x < r.width; ++x) {
        uint8_t bits = 0;
        for (size_t k = 0; k < s.rules.size(); ++k)
          if (s.rules[k]->excludes(*machine_, x, y)) bits = static_cast<uint8_t>(bits | 1u << k);
        s.excluded[static_cast<size_t>(y) * static_cast<size_t>(r.width) + static_cast<size_t>(x)] =
            bits;
      }
    }
  }
  shots_.push_back(std::move(s));
  writer_.snapshot();
}

std::vector<PictureSize> Session::finish() {
  writer_.end();
  std::vector<PictureSize> sizes;
  // keep() stores at least one picture per shot and writes one snapshot with it, so front() exists
  // and sizes follow snapshot order.
  for (const Shot& s : shots_) sizes.push_back({s.ours.front().width, s.ours.front().height});
  return sizes;
}

Replay Session::replay(const std::string& keep_in) {
  if (peer_ == Peer::dosbox) {
    ReplayOptions options;
    options.keep_in = keep_in;
    return replay(options);
  }
  QemuOptions options;
  options.keep_in = keep_in;
  const std::vector<PictureSize> sizes = finish();
  return replay_in_qemu(writer_.bytes(), sizes, options);
}

Replay Session::replay(const ReplayOptions& options) {
  const std::vector<PictureSize> sizes = finish();
  return replay_in_dosbox(writer_.bytes(), sizes, options);
}

}  // namespace crosscheck
