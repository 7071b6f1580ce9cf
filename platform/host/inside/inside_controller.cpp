#include "platform/host/inside/inside_controller.hpp"

#include <cmath>
#include <cstdio>
#include <utility>

#include "platform/host/keys/keys.hpp"
#include "platform/pc/machine.hpp"

namespace platform::host {

namespace {

constexpr const char* kSpeedNames[] = {"x1/4", "x1", "x4"};
constexpr double kSpeeds[] = {0.25, 1, 4};
constexpr int kFastest = 2;

}  // namespace

std::optional<ViewCommand> view_command(int usage) {
  switch (usage) {
    case hid::pause:
    case hid::space:
      return ViewCommand::pause;
    case hid::right:
      return ViewCommand::step;
    case hid::down:
      return ViewCommand::step_frame;
    case hid::left:
      return ViewCommand::back;
    case hid::page_up:
      return ViewCommand::back_second;
    case hid::minus:
    case hid::keypad_minus:
      return ViewCommand::slower;
    case hid::equals:
    case hid::keypad_plus:
      return ViewCommand::faster;
    case hid::w:
      return ViewCommand::tint;
    default:
      return std::nullopt;
  }
}

void InsideController::open(std::vector<NamedArea> areas) {
  view_ = std::make_unique<InspectView>(std::move(areas));
}

void InsideController::close() {
  view_.reset();
  paused_ = false;
}

void InsideController::power_on(pc::Machine& machine) {
  if (view_) view_->restart();
  frame_from_.reset();
  step_ = frame_step_ = false;
  count_for(machine, 0);
}

void InsideController::forget() {
  if (view_) view_->forget_run();
  hold_at_.reset();
  paused_ = false;
  note_.clear();
}

Arrival InsideController::arrive(pc::Machine& machine, const pc::Refresh& r) {
  // A key given now is noted by the host (InspectView::note_key).
  if (view_) view_->note(machine, false);
  step_ = false;
  if (hold_at_ && r.index < *hold_at_) {
    // What a refresh passed unseen did is not the next one's.
    machine.activity() = {};
    if (pc::TouchedBytes* t = machine.touched()) t->clear();
    count_for(machine, r.index + 1);
    return Arrival::passed;
  }
  Arrival arrival = Arrival::shown;
  if (hold_at_) {
    hold_at_.reset();
    paused_ = true;
    frame_from_.reset();
    char note[48];
    std::snprintf(note, sizeof note, "%s in %.1f ms", hold_note_, now_ms_() - back_started_ms_);
    note_ = note;
    arrival = Arrival::arrived;
  }
  frame_step_ = frame_from_ && r.start_address == *frame_from_;
  if (!frame_step_) frame_from_.reset();
  return arrival;
}

void InsideController::show(pc::Machine& machine, const pc::Refresh& r) {
  if (view_) view_->show(machine, r);
  machine.activity() = {};
  if (pc::TouchedBytes* t = machine.touched()) t->clear();
}

std::optional<ViewCommand> InsideController::command_for(int usage) const {
  return view_ ? view_command(usage) : std::nullopt;
}

std::optional<uint64_t> InsideController::command(ViewCommand c, const pc::Refresh& r) {
  std::optional<uint64_t> back_to;
  switch (c) {
    case ViewCommand::pause:
      paused_ = !paused_;
      note_.clear();
      break;
    case ViewCommand::step_frame:
      frame_from_ = r.start_address;
      [[fallthrough]];
    case ViewCommand::step:
      paused_ = true;
      step_ = true;
      break;
    case ViewCommand::back:
      // At the first refresh there is nothing to go back to, and the key does nothing.
      if (r.index > 0) back_to = r.index - 1;
      break;
    case ViewCommand::back_second: {
      const auto second = static_cast<uint64_t>(std::lround(r.rate_hz));
      back_to = r.index > second ? r.index - second : 0;
      break;
    }
    case ViewCommand::slower:
      if (speed_ > 0) --speed_;
      break;
    case ViewCommand::faster:
      if (speed_ < kFastest) ++speed_;
      break;
    case ViewCommand::tint:
      if (view_) view_->set_tint(!view_->tint());
      break;
  }
  if (back_to) {
    go_to(*back_to);
    hold_note_ = "back";
  }
  return back_to;
}

void InsideController::go_to(uint64_t index) {
  hold_at_ = index;
  back_started_ms_ = now_ms_();
  hold_note_ = "there";
}

void InsideController::point(int x, int y, bool held) {
  if (!view_) return;
  view_->point(x, y);
  if (held && !held_) {
    grab_at(x, y);
  } else if (held_ && (x >= 0 || y >= 0)) {
    // Let go, the drag still ends where the button came up: a host looks at its events
    // once a refresh, and a quick drag goes down, moves and comes up between two looks.
    if (scrubbing_) {
      // Only a move goes elsewhere: running on to a refresh ahead widens the strip under
      // a pointer that stands still, which would point further ahead each time.
      if (x != scrub_x_)
        if (const auto to = view_->strip_refresh_at(x, view_layout::kStrip.y)) scrub_to_ = to;
      scrub_x_ = x;
    } else if (grab_) {
      view_->zoom_to(view_->zoom(), grab_->vx, grab_->vy, x - grab_->dx, y - grab_->dy);
    }
  }
  if (!held) {
    grab_.reset();
    scrubbing_ = false;
  }
  held_ = held;
}

void InsideController::grab_at(int x, int y) {
  // What the button went down on is held until it is let go.
  int vx, vy;
  grab_.reset();
  if (view_->to_virtual(x, y, vx, vy))
    grab_ = Grab{vx, vy, x - view_->screen_x(vx), y - view_->screen_y(vy)};
  // On the strip: to that refresh, and on along it while held.
  scrub_to_ = view_->strip_refresh_at(x, y);
  scrubbing_ = scrub_to_.has_value();
  scrub_x_ = x;
}

std::optional<uint64_t> InsideController::scrub(const pc::Refresh& r) {
  const auto to = std::exchange(scrub_to_, std::nullopt);
  if (!to || *to == r.index) return std::nullopt;
  paused_ = true;
  go_to(*to);
  // Ahead, the run goes on to it; back, the host goes back.
  const bool ahead = *to > r.index;
  hold_note_ = ahead ? "ahead" : "back";
  if (ahead) return std::nullopt;
  return to;
}

void InsideController::wheel(int x, int y, int steps) {
  int vx, vy;
  if (view_ && view_->strip_refresh_at(x, y)) view_->zoom_strip(x, steps);
  if (!view_ || steps == 0 || !view_->to_virtual(x, y, vx, vy)) return;
  int zoom = view_->zoom();
  for (; steps > 0 && zoom < InspectView::kMaxZoom; --steps) zoom *= 2;
  for (; steps < 0 && zoom > 1; ++steps) zoom /= 2;
  view_->zoom_to(zoom, vx, vy, x, y);
}

void InsideController::click(int x, int y) {
  if (!view_) return;
  view_->click(x, y);
  grab_at(x, y);
  held_ = true;
}

bool InsideController::wants_counts(uint64_t next_index) const {
  // Passed on the way to another refresh, only those the strip has no marks of yet.
  return view_ && (!hold_at_ || next_index >= *hold_at_ || next_index >= view_->known_refreshes());
}

void InsideController::count_for(pc::Machine& machine, uint64_t next_index) const {
  machine.set_counting(wants_counts(next_index));
  machine.set_touch_tracking(wants_counts(next_index));
  machine.set_composing(!hold_at_ || next_index >= *hold_at_);
}

double InsideController::speed() const {
  return kSpeeds[speed_];
}

ViewStatus InsideController::status() const {
  ViewStatus status;
  status.paused = paused_;
  status.speed = kSpeedNames[speed_];
  status.note = note_;
  return status;
}

void InsideController::draw(Canvas& canvas) {
  if (!view_) return;
  view_->set_status(status());
  canvas.changed.clear();
  view_->draw(canvas);
}

}  // namespace platform::host
