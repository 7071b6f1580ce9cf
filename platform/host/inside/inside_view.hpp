// inside/: the inside view. Its picture (here), the rules of its controls, the same in
// the window and on the page (inside_controller.hpp), and its run in the window
// (inside_run.hpp).
//
// The inside view: around the intro's picture, the machine as it stands at a refresh.
// The whole virtual screen through the DAC with the rectangle the display shows and
// the intro's own division of it outlined and named, the palette with the entries
// that changed since the refresh before, every register decoded, what the program did
// on the bus in this refresh, and a strip of the last few seconds.
//
// It draws into a plain XRGB canvas with the ROM's 8x8 font, so it needs no window
// system and no font library; a window puts the canvas on the screen. Drawing is
// incremental: each part is redrawn only where what it shows changed, and the canvas
// lists the rectangles drawn, so a window sends only those.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/look/layout.hpp"
#include "platform/pc/activity.hpp"
#include "platform/pc/refresh.hpp"
#include "platform/pc/touched.hpp"
#include "platform/pc/vga/describe.hpp"

namespace platform::pc {
class Machine;
}

namespace platform::host {

inline constexpr int kViewWidth = 1280, kViewHeight = 720;

// Where each part of the view lies on the canvas.
namespace view_layout {
inline constexpr Rect kScreen{8, 20, 512, 512};     // the virtual screen
inline constexpr Rect kPicture{536, 20, 320, 240};  // the refresh itself
inline constexpr Rect kPalette{536, 284, 320, 320};
inline constexpr int kSwatch = 20;  // palette cell, 16 x 16 of them
inline constexpr Rect kRegisters{872, 8, 400, 628};
inline constexpr Rect kActivity{8, 540, 512, 96};
inline constexpr Rect kStrip{8, 648, 1264, 54};
inline constexpr Rect kStatus{8, 710, 1264, 8};
inline constexpr int kStripLabel = 72;                        // label column of the strip
inline constexpr int kStripStep = 4;                          // pixels a refresh
inline constexpr int kStripTrack = kStrip.w - kStripLabel;    // the timeline's pixels
inline constexpr int kStripSlots = kStripTrack / kStripStep;  // refreshes across it at least
inline constexpr int kStripMaxStep = 16;  // pixels a refresh, zoomed in all the way
}  // namespace view_layout

// The outline of the shown rectangle and what the view writes its text in.
inline constexpr uint32_t kShownColour = 0xFFFFFF;

// A canvas of the view's size.
inline Canvas view_canvas() {
  return {kViewWidth,
          kViewHeight,
          std::vector<uint32_t>(static_cast<size_t>(kViewWidth) * kViewHeight, 0),
          {}};
}

// What the controls are doing, for the status line.
struct ViewStatus {
  bool paused = false;
  const char* speed = "x1";
  std::string note;  // e.g. how long going back took
  bool operator==(const ViewStatus&) const = default;
};

class InspectView {
 public:
  // `areas`: the program's own division of the virtual screen (the platform knows none).
  explicit InspectView(std::vector<NamedArea> areas);

  // Every refresh, live or re-run, right after it was composed: what the strip and the
  // change marks need. `key_given`: a keystroke entered the buffer at this refresh.
  void note(const pc::Machine& m, bool key_given);
  // A keystroke the user gave entered the buffer at the refresh last noted.
  void note_key();
  // The refresh the view shows, with the machine as it stands when it was composed.
  // Call note() for it first.
  void show(pc::Machine& m, const pc::Refresh& r);
  // A new run from power-on: the change marks start again; the strip keeps the marks of
  // the refreshes run before, which the same keys make again.
  void restart();
  // The program starts again from the top: the strip forgets the run.
  void forget_run();
  void set_status(const ViewStatus& status);
  // The tint of the virtual screen: every pixel whose byte the shown refresh wrote in
  // one colour, read (a latched copy's source) in another, both in a third; gathered by
  // the machine (Machine::set_touch_tracking) and looked up plane by plane through the
  // pixel rule.
  void set_tint(bool on) { tint_on_ = on; }
  bool tint() const { return tint_on_; }
  // The pointer over the canvas, and a click: both name what is under them.
  void point(int x, int y);
  void click(int x, int y);
  // The magnification of the virtual screen (1 to 16, over the fit the view picks for
  // the screen's size), with its pixel (vx, vy) put at canvas point (x, y) as nearly as
  // the screen's edges allow: the panel never shows beyond them. From 4x each byte is
  // outlined and the panel's top row names each column's plane. Text is not zoomed.
  void zoom_to(int zoom, int vx, int vy, int x, int y);
  int zoom() const { return user_zoom_; }
  static constexpr int kMaxZoom = 16, kGridZoom = 4;
  // The virtual-screen pixel (graphics) or cell (text) under canvas point (x, y).
  bool to_virtual(int x, int y, int& vx, int& vy) const;

  // The strip is a timeline of the whole run: the refresh under canvas point (x, y) of
  // it, if the point is on it (perhaps one not run yet, ahead of the run's end).
  std::optional<uint64_t> strip_refresh_at(int x, int y) const;
  // The wheel over it: each notch halves or doubles the refreshes it spans, the one
  // pointed at staying under the pointer; zoomed out to the whole run, it follows the
  // run's growth again.
  void zoom_strip(int x, int steps);
  // Refreshes run so far, as far as the strip knows them.
  uint64_t known_refreshes() const { return timeline_.size(); }

  // Draws what changed since the last call.
  void draw(Canvas& canvas);

  // What lies under a canvas point of the virtual screen or the palette, "" elsewhere.
  std::string describe_point(int x, int y) const;
  // The canvas position of a virtual-screen pixel's top left corner.
  int screen_x(int virtual_x) const;
  int screen_y(int virtual_y) const;
  uint64_t shown_index() const { return index_; }

 private:
  // A refresh on the strip: what it did, and whether that is known (it was counted).
  static constexpr uint8_t kPaletteMark = 1, kWindowMark = 2, kKeyMark = 4, kKnown = 8;
  // The refreshes across the strip: the first and how many.
  std::pair<uint64_t, uint64_t> strip_window() const;
  uint64_t strip_whole() const;
  // Register values of one refresh, for the change marks.
  struct RawRegisters {
    std::array<uint8_t, 8> seq{};
    std::array<uint8_t, 32> crtc{}, ac{};
    std::array<uint8_t, 16> gc{};
    uint8_t misc = 0, pel_mask = 0, dac_address = 0;
    std::array<uint8_t, 768> dac{};
    bool operator==(const RawRegisters&) const = default;
  };
  static RawRegisters raw_of(const pc::Machine& m);
  bool register_changed(const pc::RegisterLine& line) const;

  void draw_screen(Canvas& c);
  // Columns [x0, x1) of panel row y.
  void draw_screen_row(Canvas& c, int y, int x0, int x1);
  void draw_picture(Canvas& c);
  void draw_palette(Canvas& c);
  // The text of the panels, in the steps a reader looks for: the titles, what the pointer
  // is on, the registers, the refresh's activity, the status line; then drawn.
  class TextLines;
  void title_lines(TextLines& lines) const;
  void pointer_lines(TextLines& lines) const;
  void register_lines(TextLines& lines) const;
  void activity_lines(TextLines& lines) const;
  void status_line(TextLines& lines) const;
  void draw_texts(Canvas& c);
  void draw_strip(Canvas& c);
  uint32_t colour_of(uint8_t value) const;
  void update_tint();
  void scale_screen();
  // Canvas pixels per virtual pixel, as a ratio: the fit times the user's zoom.
  int scale_num() const { return zoom_ * user_zoom_; }
  int scale_den() const { return shrink_; }
  bool grid_shown() const;
  void keep_origin_on_screen();
  // The overlay of the zoomed panel's row y, columns [x0, x1): each byte outlined, each
  // column's plane along the top.
  void draw_grid_row(Canvas& c, int y, int x0, int x1, int shown);

  std::vector<NamedArea> areas_;
  struct Label {
    std::string name;
    bool first;  // the first of areas of one name that follow each other, which names them
    uint32_t colour;
  };
  std::vector<Label> labels_;  // one an area
  // Where the names stand at the scale shown: the panel's column, and each one's row
  // (-1: none).
  int names_x_ = 0;
  std::vector<int> name_rows_;
  void place_names();

  // The refresh shown.
  uint64_t index_ = 0;
  int64_t time_ps_ = 0;
  pc::Refresh picture_;
  pc::VirtualScreen screen_;
  int zoom_ = 1, shrink_ = 1;  // canvas pixels a virtual pixel, virtual pixels a canvas one
  int user_zoom_ = 1;
  int origin_x_ = 0, origin_y_ = 0;  // the virtual pixel at the panel's top left
  pc::Crtc crtc_;
  std::vector<uint8_t> pixels_;       // virtual screen values (graphics)
  std::vector<uint8_t> text_memory_;  // 32 KiB (text)
  std::vector<pc::ShownArea> shown_;
  std::vector<pc::RegisterLine> registers_;
  pc::Activity activity_;
  // What the shown refresh wrote and read, and per virtual-screen pixel its tint:
  // 1 written, 2 read, 3 both; all 0 while the tint is off.
  bool tint_on_ = false, have_touched_ = false, tint_valid_ = false, tint_shown_ = false;
  pc::TouchedBytes touched_;
  std::vector<uint8_t> tint_, drawn_tint_;
  RawRegisters now_{}, before_{};
  bool have_before_ = false;
  std::array<uint32_t, 256> colours_{};        // value -> XRGB, through pel mask and DAC
  std::vector<uint8_t> timeline_;              // marks by refresh, the whole run so far
  uint64_t strip_first_ = 0, strip_span_ = 0;  // span 0: the whole run
  bool noted_ = false;
  uint64_t last_noted_ = 0;
  ViewStatus status_;
  int hover_x_ = -1, hover_y_ = -1;
  int click_x_ = -1, click_y_ = -1;

  // What the canvas shows, so that only what differs is drawn again.
  bool drawn_all_ = false;
  std::vector<uint8_t> drawn_pixels_, drawn_text_;
  pc::VirtualScreen drawn_screen_;
  std::array<int, 3> drawn_zoom_{1, 0, 0};  // user_zoom_, origin_x_, origin_y_
  std::array<uint32_t, 256> drawn_colours_{};
  std::vector<pc::ShownArea> drawn_shown_;
  pc::Refresh drawn_picture_;
  std::vector<uint8_t> drawn_palette_;  // the palette panel's inputs, packed
  std::vector<std::pair<std::string, uint32_t>> drawn_lines_;
  std::array<uint64_t, 4> drawn_strip_{};
};

}  // namespace platform::host
