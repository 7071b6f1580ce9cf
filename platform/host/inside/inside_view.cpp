/*
 * Keeps copies of one refresh's machine state and paints them as panels on a canvas. note() stores
 * the raw registers of this refresh and the one before, from which changed values are found, and
 * the strip's marks, while show() copies the picture, the virtual screen, its colours and the
 * activity counts. Both have to run for the same refresh, because the panels mix the two sets of
 * copies. draw() works from these copies alone and compares them with the drawn_ members, so that
 * it repaints and marks mainly what differs from the last draw. Pointer and click positions are
 * just stored and turned into text at the next draw.
 */
#include "platform/host/inside/inside_view.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "platform/pc/machine.hpp"
#include "platform/pc/rom_font.hpp"
#include "platform/pc/routines.hpp"
#include "platform/pc/vga/dac_level.hpp"

namespace platform::host {

namespace {

using namespace view_layout;

// Colours are 0xRRGGBB, the form xrgb() and rgb8() build as well.
constexpr uint32_t kText = 0xC8C8C8, kTitle = 0x60C0FF, kChanged = 0xFFE040, kDim = 0x707070;
constexpr uint32_t kPanelBack = 0x000000;
constexpr int kLine = 9;  // text line pitch
constexpr int kChars = 8;

// Clips at the right and bottom edges alone, so callers pass an x and y that are not negative. A
// rectangle with nothing left after clipping is dropped.
void mark(Canvas& c, Rect r) {
  r.w = std::min(r.w, c.width - r.x);
  r.h = std::min(r.h, c.height - r.y);
  if (r.w > 0 && r.h > 0) c.changed.push_back(r);
}

// Clipped at the right and bottom like mark(); x and y must not be negative. A width of zero or
// less paints nothing, since fill_n ignores such a count.
void fill(Canvas& c, Rect r, uint32_t colour) {
  for (int y = r.y; y < r.y + r.h && y < c.height; ++y)
    std::fill_n(c.pixels.begin() + static_cast<ptrdiff_t>(y) * c.width + r.x,
                std::min(r.w, c.width - r.x), colour);
}

// Clipped on all four sides, so glyphs may hang over any edge of the canvas.
void put(Canvas& c, int x, int y, uint32_t colour) {
  if (x >= 0 && y >= 0 && x < c.width && y < c.height)
    c.pixels[static_cast<size_t>(y) * static_cast<size_t>(c.width) + static_cast<size_t>(x)] =
        colour;
}

// One glyph row of `text` at canvas row y (glyph row `row`), from x, at most `limit` px.
void text_row(Canvas& c, int x, int y, int row, const std::string& text, uint32_t colour,
              int limit) {
  // A character is drawn whole or left out: a limit of 20 pixels holds two characters, as the
  // third would need 24.
  for (size_t i = 0; i < text.size() && static_cast<int>(i + 1) * kChars <= limit; ++i) {
    // The font has eight bytes a character, one for each glyph row. The cast keeps characters from
    // 0x80 up from becoming negative indices.
    const uint8_t bits =
        pc::kRomFont8x8[static_cast<uint8_t>(text[i]) * 8u + static_cast<unsigned>(row)];
    // Bit 7 is the leftmost pixel. Clear bits paint nothing, so whoever draws text over old text
    // has to fill the background first.
    for (int b = 0; b < 8; ++b)
      if (bits & (0x80u >> b)) put(c, x + static_cast<int>(i) * kChars + b, y, colour);
  }
}

// The default limit is far wider than a canvas, which leaves the clipping to put().
void text(Canvas& c, int x, int y, const std::string& s, uint32_t colour, int limit = 1 << 20) {
  for (int row = 0; row < 8; ++row) text_row(c, x, y + row, row, s, colour, limit);
}

using pc::format_text;

// Takes three DAC components, red first, and widens each to eight bits; rgb8() below is for bytes
// that are already that wide.
uint32_t xrgb(const uint8_t* rgb6) {
  const auto e = [](uint8_t v) { return static_cast<uint32_t>(pc::dac_to_8bit(v)); };
  return e(rgb6[0]) << 16 | e(rgb6[1]) << 8 | e(rgb6[2]);
}

uint32_t rgb8(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
}

// Areas whose names begin alike ("bars, upper", "bars, lower") share a colour.
std::string name_stem(const std::string& name) {
  // Without a ", " find() gives npos, and substr() then returns the whole name.
  return name.substr(0, name.find(", "));
}
// Used in turn by the order of the stems; a ninth stem gets the first colour again.
constexpr uint32_t kAreaColours[] = {0x30B0FF, 0x40E0A0, 0xFF9040, 0xB080FF,
                                     0x60FF60, 0xFFFF40, 0xFF80C0, 0xFF5050};

// Long lines go on over the next ones, broken at a space.
std::vector<std::string> wrap(const std::string& s, size_t width, const std::string& indent) {
  // Lines hold at most `width` characters, and an empty string still gives one empty line. "aaa
  // bbb ccc" at width 7 breaks at the space at index 7, giving "aaa bbb" and then the indent with
  // "ccc".
  std::vector<std::string> out;
  std::string rest = s;
  while (rest.size() > width) {
    size_t cut = rest.rfind(' ', width);
    // A space inside the indent is no place to break: cutting there would leave the rest as long
    // as before and the loop would not end. Such a line is cut hard at the width, which therefore
    // has to be greater than the indent.
    if (cut == std::string::npos || cut <= indent.size()) cut = width;
    out.push_back(rest.substr(0, cut));
    // The space broken at is swallowed; after a hard cut no character is lost.
    rest = indent + rest.substr(rest[cut] == ' ' ? cut + 1 : cut);
  }
  out.push_back(rest);
  return out;
}

}  // namespace

// The stems are gathered before the areas are sorted, so the colours follow the program's own
// order and not the order on the screen.
InspectView::InspectView(std::vector<NamedArea> areas) : areas_(std::move(areas)) {
  // Colours in the order the program lists its areas.
  std::vector<std::string> stems;
  for (const NamedArea& a : areas_) {
    const std::string stem = name_stem(a.name);
    if (std::find(stems.begin(), stems.end(), stem) == stems.end()) stems.push_back(stem);
  }
  // Names are listed top to bottom (an insertion sort: a few areas, equal rows kept in
  // their order).
  for (size_t i = 1; i < areas_.size(); ++i)
    for (size_t j = i; j > 0 && areas_[j].first_row < areas_[j - 1].first_row; --j)
      std::swap(areas_[j], areas_[j - 1]);
  // Each name once where areas of one name follow each other.
  for (size_t i = 0; i < areas_.size(); ++i) {
    const NamedArea& a = areas_[i];
    // The search always succeeds, because the stems were collected from these same names.
    const auto stem = std::find(stems.begin(), stems.end(), name_stem(a.name)) - stems.begin();
    // labels_[i] belongs to areas_[i], so the labels can be built only after the sort. The flag is
    // true for the first of a run of equal names; a name that comes back after another one is
    // labelled again.
    labels_.push_back({a.name, i == 0 || a.name != areas_[i - 1].name,
                       kAreaColours[static_cast<size_t>(stem) % std::size(kAreaColours)]});
  }
}

// The names go where they hide nothing of the picture: in the panel's room right of the
// screen, or, where the screen fills the panel across (the intro's 512 x 512 page), in
// its columns right of every area, which the program's division leaves unused; each
// beside its area's first row, one below the other. Failing both, they are listed in
// the room below the screen. Zoomed in, rows no longer match and the room is gone.
void InspectView::place_names() {
  // -1 means the name is not drawn; draw_screen_row() skips such rows. Returning early below
  // therefore leaves the panel without names.
  name_rows_.assign(labels_.size(), -1);
  if (screen_.text || screen_.width == 0 || user_zoom_ != 1) return;
  constexpr int kGap = 3, kFewestChars = 8;
  const int width = screen_x(screen_.width) - kScreen.x,
            height = screen_y(screen_.height) - kScreen.y;
  // The canvas column just past the rightmost area, relative to the panel.
  int past_areas = 0;
  for (const NamedArea& a : areas_)
    past_areas = std::max(past_areas, screen_x(a.last_column + 1) - kScreen.x);
  // Room means at least eight characters, 64 pixels, between x and the panel's right edge.
  const auto room = [](int x) { return kScreen.w - x >= kFewestChars * kChars; };
  const bool beside = room(width + kGap) || room(past_areas + kGap);
  // The space right of the screen is preferred to the columns right of the areas; names listed
  // below the screen start at the panel's left edge.
  names_x_ = beside ? (room(width + kGap) ? width : past_areas) + kGap : 0;
  // Starts one line early, since the loop adds a line before it places a name.
  int y = beside ? -kLine : height + kGap - kLine;
  for (size_t i = 0; i < labels_.size(); ++i) {
    if (!labels_[i].first) continue;
    // Beside the screen a name sits one row below its area's top unless the name before it is too
    // close. Areas starting at panel rows 0 and 4 get names at rows 1 and 10, not 1 and 5.
    y = beside ? std::max(screen_y(areas_[i].first_row) - kScreen.y + 1, y + kLine) : y + kLine;
    // y never goes back up, so once a name does not fit, none after it would; they keep their -1.
    if (y + 8 > kScreen.h) break;
    name_rows_[i] = y;
  }
}

InspectView::RawRegisters InspectView::raw_of(const pc::Machine& m) {
  const pc::Vga& v = m.vga();
  RawRegisters r;
  r.seq = v.seq.reg;
  r.crtc = v.crtc.reg;
  r.gc = v.gc.reg;
  r.ac = v.ac.reg;
  r.misc = v.general.misc_output;
  r.pel_mask = v.dac.pel_mask;
  r.dac_address = v.dac.address;
  r.dac = v.dac.entries;
  return r;
}

// Compares by refresh number: the registers count as comparable only if the refresh noted last was
// the one directly before this one.
void InspectView::note(const pc::Machine& m, bool key_given) {
  const pc::Activity& a = m.activity();
  // With no retrace begun this wraps round to the largest value; noted_ becomes false in that case
  // and keeps it from being used as an index.
  const uint64_t index = m.retraces_begun() - 1;
  // Has to be worked out before noted_ and last_noted_ are overwritten.
  const bool follows = noted_ && last_noted_ + 1 == index;
  // (A machine that has begun no retrace has no refresh to mark.)
  noted_ = m.retraces_begun() > 0;
  last_noted_ = index;
  // A refresh run without counts (passed on the way back) keeps the marks its first run
  // left; the machine is deterministic, so they still hold.
  if ((m.counting() || key_given) && noted_) {
    // Refreshes skipped over are filled with 0, which lacks kKnown and so stands for one whose
    // marks are not known yet.
    if (timeline_.size() <= index) timeline_.resize(index + 1, 0);
    uint8_t& t = timeline_[index];
    // A counted refresh replaces its old marks, while a key given is added afterwards so that it
    // survives the replacement. Without counts, the key mark joins whatever was there.
    if (m.counting())
      t = static_cast<uint8_t>(kKnown | (a.palette_loads > 0 ? kPaletteMark : 0) |
                               (a.start_address_writes > 0 ? kWindowMark : 0) |
                               (a.keys_taken > 0 ? kKeyMark : 0));
    if (key_given) t |= kKeyMark;
  }
  // The old registers move over even after a jump; have_before_ then says not to compare with
  // them.
  before_ = now_;
  have_before_ = follows;
  now_ = raw_of(m);
}

void InspectView::note_key() {
  // Before a first refresh is noted there is no entry to put the mark on.
  if (!noted_) return;
  // A new keystroke makes another run from here on: what was run after it no longer holds.
  timeline_.resize(last_noted_ + 1, 0);
  // The resize has just made this the last entry, so the index is in range even if no counts were
  // taken for this refresh.
  timeline_[last_noted_] |= kKeyMark;
}

// Ends the comparison with the refresh before but keeps the timeline, so marks already known stay
// on the strip.
void InspectView::restart() {
  noted_ = false;
  have_before_ = false;
}

// Drops the marks and sets the strip back to the whole run, which is what a span of 0 means.
void InspectView::forget_run() {
  timeline_.clear();
  strip_span_ = 0;
}

// Turns a canvas point into a refresh number; the label column at the left and everything outside
// the strip give nothing.
std::optional<uint64_t> InspectView::strip_refresh_at(int x, int y) const {
  const int track = x - (kStrip.x + kStripLabel);
  if (track < 0 || x >= kStrip.x + kStrip.w || y < kStrip.y || y >= kStrip.y + kStrip.h)
    return std::nullopt;
  const auto [first, span] = strip_window();
  // Rounds down, so neighbouring columns can share a refresh. With a span a quarter of
  // kStripTrack, columns 0 to 3 give `first` and column 4 gives the one after it.
  return first + static_cast<uint64_t>(track) * span / static_cast<uint64_t>(kStripTrack);
}

// The whole run so far with an eighth more ahead of it, at most kStripStep pixels a
// refresh.
uint64_t InspectView::strip_whole() const {
  // A timeline of 800 refreshes gives 900, unless kStripSlots is larger. The spare part lets the
  // pointer choose refreshes the run has not reached.
  return std::max<uint64_t>(kStripSlots, timeline_.size() + timeline_.size() / 8);
}

// Returns the first refresh and the number of refreshes the strip covers. The pair is derived at
// each call, because the whole grows with the timeline.
std::pair<uint64_t, uint64_t> InspectView::strip_window() const {
  const uint64_t whole = strip_whole();
  if (strip_span_ == 0 || strip_span_ >= whole) return {0, whole};
  // Keeps the window from running past the end. The subtraction cannot wrap, as the line above has
  // dealt with spans that reach the whole.
  return {std::min(strip_first_, whole - strip_span_), strip_span_};
}

void InspectView::zoom_strip(int x, int steps) {
  // Read before the span changes, since it depends on the current window. The strip's own top row
  // is passed because only the column matters here.
  const auto at = strip_refresh_at(x, kStrip.y);
  if (!at || steps == 0) return;
  auto [first, span] = strip_window();
  const uint64_t whole = strip_whole();
  // Each notch halves the span until a further one would make a refresh wider than about
  // kStripMaxStep pixels; notches left over are ignored.
  for (; steps > 0 && span / 2 >= kStripTrack / kStripMaxStep; --steps) span /= 2;
  // Zooming out doubles the span and stops once it covers the whole run.
  for (; steps < 0 && span < whole; ++steps) span *= 2;
  if (span >= whole) {
    strip_span_ = 0;  // the whole run again, growing with it
    return;
  }
  // The refresh pointed at stays under the pointer.
  const uint64_t left = static_cast<uint64_t>(x - kStrip.x - kStripLabel) * span / kStripTrack;
  strip_span_ = span;
  // Half-way along the track with a new span of 80, pointing at refresh 100 gives 40 to its left
  // and a window starting at 60. The test keeps the unsigned difference from wrapping near the
  // start of the run; strip_window() sees to the other end.
  strip_first_ = *at > left ? *at - left : 0;
}

// Copies out what the panels need, so drawing takes no machine. screen_ has to be set before the
// scale, the pixels and the shown areas, which are worked out from it.
void InspectView::show(pc::Machine& m, const pc::Refresh& r) {
  const pc::Vga& v = m.vga();
  index_ = r.index;
  time_ps_ = m.now_ps();
  picture_.width = r.width;
  picture_.height = r.height;
  picture_.rgb = r.rgb;
  screen_ = pc::virtual_screen_of(v);
  // Also pulls a zoomed origin back inside the new screen, whose size may differ from the last
  // one.
  scale_screen();
  crtc_ = v.crtc;
  pixels_ = pc::virtual_screen_pixels(v, screen_);
  // The full 32 KB are copied, so a cell address masked with 0x7FFF stays inside the copy, and so
  // does the attribute byte after it.
  text_memory_.assign(m.ram() + pc::Machine::kTextMemory,
                      m.ram() + pc::Machine::kTextMemory + 0x8000);
  shown_ = pc::shown_areas(v, screen_, r.start_address);
  registers_ = pc::describe_registers(v);
  activity_ = m.activity();
  // Without a record of touched bytes the tint stays off, whatever tint_on_ says.
  have_touched_ = m.touched() != nullptr;
  if (have_touched_) touched_ = *m.touched();
  // Makes update_tint() build the tint again: the bytes touched may differ even where the size and
  // the setting do not.
  tint_valid_ = false;
  // The pixel mask is applied here, so colours_ is indexed by the unmasked pixel value and a
  // change of the mask shows up as a change of colours.
  for (int i = 0; i < 256; ++i)
    colours_[static_cast<size_t>(i)] =
        xrgb(&v.dac.entries[static_cast<size_t>(i & v.dac.pel_mask) * 3]);
}

namespace {

// Half the pixel's colour and half the tint's: written red, read green, both yellow.
uint32_t tinted(uint32_t colour, uint8_t tint) {
  constexpr uint32_t kTints[] = {0, 0xFF2020, 0x20FF20, 0xFFFF20};
  // The masks drop the bit that each shift moves into the channel below, and two halves of at most
  // 0x7F cannot carry. A white pixel that was written becomes 0xFE8F8F.
  return ((colour >> 1) & 0x7F7F7F) + ((kTints[tint & 3] >> 1) & 0x7F7F7F);
}

}  // namespace

// Builds one tint byte for each virtual pixel, in the layout of pixels_, and does so again only
// after a new refresh, a change of the setting or a change of size.
void InspectView::update_tint() {
  const bool on = tint_on_ && have_touched_ && !screen_.text;
  if (tint_valid_ && tint_shown_ == on && tint_.size() == pixels_.size()) return;
  tint_shown_ = on;
  tint_valid_ = true;
  // Filled with zeros even when the tint is off: draw_screen() compares its rows alongside the
  // pixels and needs both to have the same size.
  tint_.assign(pixels_.size(), 0);
  if (!on) return;
  for (int y = 0; y < screen_.height; ++y)
    for (int x = 0; x < screen_.width; ++x) {
      const pc::PlaneAddress a = pc::plane_address(crtc_, screen_, x, y);
      // Bit 0 is written and bit 1 is read, so both together give 3, the order of the colours in
      // tinted().
      tint_[static_cast<size_t>(y) * static_cast<size_t>(screen_.width) + static_cast<size_t>(x)] =
          static_cast<uint8_t>((touched_.was_written(a.plane, a.offset) ? 1 : 0) |
                               (touched_.was_read(a.plane, a.offset) ? 2 : 0));
    }
}

void InspectView::set_status(const ViewStatus& status) {
  status_ = status;
}

void InspectView::point(int x, int y) {
  hover_x_ = x;
  hover_y_ = y;
}

// The position is kept, not what was found there, so the text for it is worked out anew from the
// refresh shown at each draw.
void InspectView::click(int x, int y) {
  click_x_ = x;
  click_y_ = y;
}

// Whole zooms for small virtual screens, whole shrinks for large ones; text cells are
// 8 x 8 pixels with 80 columns pressed into the panel's width at 4:5.
void InspectView::scale_screen() {
  // A screen half the panel's size both ways gets a zoom of 2, and one a pixel wider than the
  // panel a shrink of 2, because that division rounds up. The two are never both above 1, as a
  // screen with room to grow already fits.
  zoom_ = shrink_ = 1;
  // Leaves before the divisions below, which a width of zero would break; the origin still has to
  // be reset.
  if (screen_.width == 0 || screen_.text) {
    keep_origin_on_screen();
    return;
  }
  zoom_ = std::max(1, std::min(kScreen.w / screen_.width, kScreen.h / screen_.height));
  shrink_ = std::max(1, std::max((screen_.width + kScreen.w - 1) / kScreen.w,
                                 (screen_.height + kScreen.h - 1) / kScreen.h));
  keep_origin_on_screen();
}

void InspectView::keep_origin_on_screen() {
  // At zoom 1 the whole screen fits the panel, so there is nothing to pan.
  if (screen_.text || user_zoom_ == 1) {
    origin_x_ = origin_y_ = 0;
    return;
  }
  // The pixels the panel holds across and down at this scale.
  const int across = kScreen.w * scale_den() / scale_num(),
            down = kScreen.h * scale_den() / scale_num();
  // The inner max keeps the upper bound from falling below the lower one, which clamp() does not
  // allow; a screen smaller than the panel gets an origin of 0.
  origin_x_ = std::clamp(origin_x_, 0, std::max(0, screen_.width - across));
  origin_y_ = std::clamp(origin_y_, 0, std::max(0, screen_.height - down));
}

// Solves the mapping of to_virtual() for the origin, so that pixel (vx, vy) lands under canvas
// point (x, y). Near the screen's edges the final clamp wins and the pixel may move away from the
// pointer.
void InspectView::zoom_to(int zoom, int vx, int vy, int x, int y) {
  user_zoom_ = std::clamp(zoom, 1, kMaxZoom);
  origin_x_ = vx - (x - kScreen.x) * scale_den() / scale_num();
  origin_y_ = vy - (y - kScreen.y) * scale_den() / scale_num();
  keep_origin_on_screen();
}

bool InspectView::grid_shown() const {
  // Multiplied across instead of divided, so a scale just short of kGridZoom is not misjudged by
  // rounding.
  return !screen_.text && scale_num() >= kGridZoom * scale_den();
}

// Maps a canvas point to a virtual pixel, or to a cell in text mode. vx and vy hold a position on
// the screen only when it returns true: outside the panel they are left unset.
bool InspectView::to_virtual(int x, int y, int& vx, int& vy) const {
  if (screen_.width == 0 || x < kScreen.x || y < kScreen.y || x >= kScreen.x + kScreen.w ||
      y >= kScreen.y + kScreen.h)
    return false;
  const int dx = x - kScreen.x, dy = y - kScreen.y;
  if (screen_.text) {
    // A cell is 6.4 canvas pixels wide, so 80 of them take 512. Column 13 becomes 16 in glyph
    // pixels, which is cell 2.
    vx = dx * 5 / 4 / 8;
    vy = dy / 8;
  } else {
    // Rounds down: at a scale of 3, canvas columns 0 to 2 all show the first pixel after the
    // origin.
    vx = origin_x_ + dx * scale_den() / scale_num();
    vy = origin_y_ + dy * scale_den() / scale_num();
  }
  // There is no lower test because neither the offset in the panel nor the origin can be negative.
  return vx < screen_.width && vy < screen_.height;
}

// The way back from to_virtual(): the canvas column where a virtual column begins. When zoomed in
// it may lie outside the panel, so the outlines are clipped by whoever draws them.
int InspectView::screen_x(int virtual_x) const {
  return kScreen.x +
         (screen_.text ? virtual_x * 32 / 5 : (virtual_x - origin_x_) * scale_num() / scale_den());
}
int InspectView::screen_y(int virtual_y) const {
  return kScreen.y +
         (screen_.text ? virtual_y * 8 : (virtual_y - origin_y_) * scale_num() / scale_den());
}

uint32_t InspectView::colour_of(uint8_t value) const {
  return colours_[value];
}

// Describes a canvas point from the copies of the current refresh. An empty string means the point
// is on neither the virtual screen nor the palette, and callers then show a hint.
std::string InspectView::describe_point(int x, int y) const {
  int vx, vy;
  if (to_virtual(x, y, vx, vy)) {
    if (screen_.text) {
      // Rows and columns count cells of two bytes, hence the doubling; the mask is applied last
      // and wraps the address within the 32 KB of text memory.
      const uint32_t cell =
          (static_cast<uint32_t>(vy) * screen_.row_step + static_cast<uint32_t>(vx)) * 2 & 0x7FFF;
      const uint8_t ch = text_memory_[cell], attr = text_memory_[cell + 1];
      return format_text("cell (%d, %d): B800:%04X character 0x%02X, attribute 0x%02X", vx, vy,
                         cell, ch, attr);
    }
    const pc::PlaneAddress a = pc::plane_address(crtc_, screen_, vx, vy);
    const uint8_t value = pixels_[static_cast<size_t>(vy) * static_cast<size_t>(screen_.width) +
                                  static_cast<size_t>(vx)];
    // The index is reported as stored in the pixel, while its colour is looked up through the
    // pixel mask, as it is for the picture.
    const uint8_t* rgb = &now_.dac[static_cast<size_t>(value & now_.pel_mask) * 3];
    return format_text("(%d, %d): plane %d offset 0x%04X, index %d = %d %d %d", vx, vy, a.plane,
                       a.offset, value, rgb[0], rgb[1], rgb[2]);
  }
  if (x >= kPalette.x && y >= kPalette.y && x < kPalette.x + kPalette.w &&
      y < kPalette.y + kPalette.h) {
    // Sixteen swatches to a row: the fifth in the third row is 2 * 16 + 4 = 36. The entry is read
    // without the pixel mask.
    const int i = (y - kPalette.y) / kSwatch * 16 + (x - kPalette.x) / kSwatch;
    const uint8_t* rgb = &now_.dac[static_cast<size_t>(i) * 3];
    return format_text("entry %d: red %d, green %d, blue %d%s", i, rgb[0], rgb[1], rgb[2],
                       have_before_ && std::memcmp(rgb, &before_.dac[static_cast<size_t>(i) * 3], 3)
                           ? " (changed)"
                           : "");
  }
  return "";
}

// Compares the raw bytes of the two refreshes, not the descriptive text. With no directly
// preceding refresh noted, nothing counts as changed.
bool InspectView::register_changed(const pc::RegisterLine& l) const {
  if (!have_before_) return false;
  const auto differs = [&](const auto& a, const auto& b) {
    // Lines without a register number have a negative index, so the range is tested before it is
    // used.
    return l.index >= 0 && static_cast<size_t>(l.index) < a.size() &&
           a[static_cast<size_t>(l.index)] != b[static_cast<size_t>(l.index)];
  };
  switch (l.block) {
    case pc::RegisterBlock::sequencer:
      return differs(now_.seq, before_.seq);
    case pc::RegisterBlock::crtc:
      return differs(now_.crtc, before_.crtc);
    case pc::RegisterBlock::graphics:
      return differs(now_.gc, before_.gc);
    case pc::RegisterBlock::attribute:
      return differs(now_.ac, before_.ac);
    case pc::RegisterBlock::misc:
      return now_.misc != before_.misc;
    default:
      // What is left is the DAC's own block, where index 0 is the pixel mask and any other line
      // the address.
      return l.index == 0 ? now_.pel_mask != before_.pel_mask
                          : now_.dac_address != before_.dac_address;
  }
}

// Has to be given the same canvas each time, since the panels skip what the drawn_ members say is
// already on it.
void InspectView::draw(Canvas& c) {
  if (!drawn_all_) {
    fill(c, {0, 0, c.width, c.height}, kPanelBack);
    mark(c, {0, 0, c.width, c.height});
  }
  draw_screen(c);
  draw_picture(c);
  draw_palette(c);
  draw_texts(c);
  draw_strip(c);
  // Set last: while it is false, the panels above paint themselves in full.
  drawn_all_ = true;
}

// The overlay of row y of the virtual screen panel: the program's areas, their names
// (place_names), and the shown rectangles on top.
void InspectView::draw_screen_row(Canvas& c, int y, int x0, int x1) {
  // Paints panel columns x0 up to but not including x1, so a moved outline can have a single
  // column restored without painting the whole row.
  const int cy = kScreen.y + y;
  uint32_t* out = c.pixels.data() + static_cast<size_t>(cy) * static_cast<size_t>(c.width) +
                  static_cast<size_t>(kScreen.x);
  int vx, vy;
  // Tested at the left edge, where failing means that the row lies below the screen and is black
  // all the way across.
  if (!to_virtual(kScreen.x, cy, vx, vy)) {
    std::fill(out + x0, out + x1, 0u);
  } else if (screen_.text) {
    for (int x = x0; x < x1; ++x) {
      uint32_t colour = 0;
      if (to_virtual(kScreen.x + x, cy, vx, vy)) {
        const uint32_t cell =
            (static_cast<uint32_t>(vy) * screen_.row_step + static_cast<uint32_t>(vx)) * 2 & 0x7FFF;
        const uint8_t ch = text_memory_[cell], attr = text_memory_[cell + 1];
        // Eight glyph columns are squeezed into 6.4 canvas pixels, so some font columns are passed
        // over; the rows are not scaled.
        const int gx = (x * 5 / 4) % 8, gy = y % 8;
        const bool on = (pc::kRomFont8x8[ch * 8u + static_cast<unsigned>(gy)] >> (7 - gx)) & 1;
        // Foreground and background through the attribute controller's palette.
        const uint8_t nibble = on ? (attr & 0x0F) : (attr >> 4 & 0x07);
        // The attribute's four-bit colour picks a palette register, whose low six bits pick the
        // DAC entry. Attribute bit 7 takes no part in the background.
        colour = colour_of(static_cast<uint8_t>(now_.ac[nibble] & 0x3F));
      }
      out[x] = colour;
    }
  } else {
    // Both the pixels and the tints are read from here, so the horizontal pan is applied once for
    // the two.
    const size_t row_at = static_cast<size_t>(vy) * static_cast<size_t>(screen_.width) +
                          static_cast<size_t>(origin_x_);
    const uint8_t* row = pixels_.data() + row_at;
    const int num = scale_num(), den = scale_den();
    // Canvas columns up to the screen's right edge.
    const int shown = std::min(x1, ((screen_.width - origin_x_) * num + den - 1) / den);
    // At 1:1 the loop avoids a multiplication and a division for each pixel.
    if (num == 1 && den == 1) {
      for (int x = x0; x < shown; ++x) out[x] = colours_[row[x]];
    } else {
      // Picks one pixel without blending: column 10 shows pixel 20 at a shrink of 2 and pixel 3 at
      // a zoom of 3.
      for (int x = x0; x < shown; ++x) out[x] = colours_[row[x * den / num]];
    }
    if (tint_shown_) {
      const uint8_t* tints = tint_.data() + row_at;
      for (int x = x0; x < shown; ++x)
        if (const uint8_t t = tints[x * den / num]) out[x] = tinted(out[x], t);
    }
    // Black to the right of the screen; the max keeps a narrow repaint from touching columns
    // before x0.
    if (shown < x1) std::fill(out + std::max(x0, shown), out + x1, 0u);
    if (grid_shown()) draw_grid_row(c, y, x0, x1, shown);
  }
  // Draws the part of one rectangle's border that falls in this row and between x0 and x1. The
  // bounds are inclusive, so the far edges are found as one canvas pixel before the next virtual
  // pixel begins, which also holds when zoomed.
  const auto outline = [&](int ax0, int ay0, int ax1, int ay1, uint32_t colour) {
    // Canvas rows and columns of the area's border, bounds included.
    const int top = screen_y(ay0), bottom = screen_y(ay1 + 1) - 1;
    const int left = screen_x(ax0) - kScreen.x, right = screen_x(ax1 + 1) - 1 - kScreen.x;
    if (cy < top || cy > bottom) return;
    if (cy == top || cy == bottom) {
      for (int x = std::max(left, x0); x <= std::min(right, x1 - 1); ++x) out[x] = colour;
    } else {
      if (left >= x0 && left < x1) out[left] = colour;
      if (right >= x0 && right < x1) out[right] = colour;
    }
  };
  if (!screen_.text) {
    for (size_t i = 0; i < areas_.size(); ++i) {
      const NamedArea& a = areas_[i];
      outline(a.first_column, a.first_row, a.last_column, a.last_row, labels_[i].colour);
    }
  }
  // A repaint that ends left of the names cannot have wiped any of them.
  if (x1 > names_x_)
    for (size_t i = 0; i < labels_.size(); ++i)
      if (const int top = name_rows_[i]; top >= 0 && y >= top && y < top + 8)
        text_row(c, kScreen.x + names_x_, cy, y - top, labels_[i].name, labels_[i].colour,
                 kScreen.w - names_x_);
  for (const pc::ShownArea& a : shown_)
    outline(a.x, a.y, a.x + a.width - 1, a.y + a.height - 1, kShownColour);
}

namespace {

constexpr uint32_t kPlaneColours[] = {0xFF4040, 0x40E040, 0x4080FF, 0xE0E040};
// One blank row and the eight rows of a digit.
constexpr int kPlaneBand = 9;  // canvas rows at the panel's top that name the planes

// A quarter of the colour on a grey base, so a grid line stays visible on black pixels too, where
// it comes out as 0x181818.
uint32_t darker(uint32_t colour) {
  return ((colour >> 2) & 0x3F3F3F) + 0x181818;
}

}  // namespace

// Works on a row whose pixels are already in the canvas, since it darkens what it finds there.
// `shown` is where the virtual screen ends in the panel.
void InspectView::draw_grid_row(Canvas& c, int y, int x0, int x1, int shown) {
  const int num = scale_num(), den = scale_den();
  const int cy = kScreen.y + y;
  uint32_t* out = c.pixels.data() + static_cast<size_t>(cy) * static_cast<size_t>(c.width) +
                  static_cast<size_t>(kScreen.x);
  const int vy = origin_y_ + y * den / num;
  // True where a canvas row or column begins a new virtual pixel. At a scale of 8 that holds for
  // 0, 8, 16 and so on, because the one before divides to a smaller number.
  const auto starts_pixel = [&](int at) {
    return at == 0 || (at - 1) * den / num != at * den / num;
  };
  // A byte's top edge: every virtual row starts bytes of its own.
  const bool row_edge = starts_pixel(y);
  const int end = std::min(x1, shown);
  for (int x = x0; x < end; ++x) {
    const int vx = origin_x_ + x * den / num;
    if (y < kPlaneBand) {
      // Along the top, each column in its plane's colour.
      out[x] = darker(kPlaneColours[pc::plane_address(crtc_, screen_, vx, origin_y_).plane & 3]);
      continue;
    }
    bool edge = row_edge;
    // The pixel to the left decides: a different plane or offset means another byte begins here.
    // Virtual column 0 has no such neighbour.
    if (!edge && starts_pixel(x) && vx > 0) {
      const pc::PlaneAddress a = pc::plane_address(crtc_, screen_, vx, vy),
                             b = pc::plane_address(crtc_, screen_, vx - 1, vy);
      edge = a.plane != b.plane || a.offset != b.offset;
    }
    if (edge) out[x] = darker(out[x]);
  }
  // The plane's number where a column is wide enough for it.
  if (y == 0 || y >= kPlaneBand || num / den < kChars) return;
  for (int x = x0; x < end; ++x) {
    if (!starts_pixel(x)) continue;
    // Centres the digit: a pixel 16 columns wide leaves 4 on either side.
    const int at = x + (num / den - kChars) / 2;
    // A digit that would cross the right bound is left out, and so are those after it, which lie
    // further right still.
    if (at + kChars > x1) break;
    const int plane =
        pc::plane_address(crtc_, screen_, origin_x_ + x * den / num, origin_y_).plane & 3;
    // Row 0 of the band is blank, so canvas row y holds glyph row y - 1.
    text_row(c, kScreen.x + at, cy, y - 1, std::string(1, static_cast<char>('0' + plane)),
             kPlaneColours[plane], kChars);
  }
}

// Repaints rows whose pixels or tint differ from the last draw, and the whole panel if the
// colours, the geometry or the zoom do. The tint and the name rows are brought up to date first
// because the row painter reads them.
void InspectView::draw_screen(Canvas& c) {
  update_tint();
  place_names();
  const std::array<int, 3> zoom{user_zoom_, origin_x_, origin_y_};
  // The sizes are compared as well, because the row comparisons below read both buffers at the
  // same offsets. Text mode never counts as the same picture; it has its own test.
  const bool same_picture = drawn_all_ && colours_ == drawn_colours_ && screen_ == drawn_screen_ &&
                            zoom == drawn_zoom_ && pixels_.size() == drawn_pixels_.size() &&
                            tint_.size() == drawn_tint_.size() && !screen_.text;
  // Text is drawn whole when anything in it changed.
  if (screen_.text && drawn_all_ && colours_ == drawn_colours_ && screen_ == drawn_screen_ &&
      shown_ == drawn_shown_ && text_memory_ == drawn_text_)
    return;
  // A moved outline needs its old and new border rows drawn again, and between them only
  // the two border columns.
  std::vector<uint8_t> whole(static_cast<size_t>(kScreen.h), !same_picture);
  // Positions relative to the panel, with all four bounds inclusive.
  struct Sides {
    int top, bottom, left, right;
  };
  std::vector<Sides> sides;
  if (same_picture && shown_ != drawn_shown_) {
    for (const auto* list : {&shown_, &drawn_shown_})
      for (const pc::ShownArea& a : *list) {
        // The far edges are computed as in the outline drawing, so the rows and columns repainted
        // are the ones the border covers.
        const Sides s{screen_y(a.y) - kScreen.y, screen_y(a.y + a.height) - 1 - kScreen.y,
                      screen_x(a.x) - kScreen.x, screen_x(a.x + a.width) - 1 - kScreen.x};
        // Borders above or below the panel, as when zoomed in, have no row to repaint.
        for (int y : {s.top, s.bottom})
          if (y >= 0 && y < kScreen.h) whole[static_cast<size_t>(y)] = 1;
        sides.push_back(s);
      }
  }
  int first = -1, last = -1, run_start = -1;
  for (int y = 0; y < kScreen.h; ++y) {
    bool redraw = whole[static_cast<size_t>(y)] != 0;
    if (!redraw) {
      int vx, vy;
      // A row below the screen is black in both draws and needs nothing.
      if (!to_virtual(kScreen.x, kScreen.y + y, vx, vy)) continue;
      const size_t at = static_cast<size_t>(vy) * static_cast<size_t>(screen_.width);
      // Compares the full virtual row, including columns panned out of sight, so a change there
      // repaints the visible part as well.
      redraw = std::memcmp(pixels_.data() + at, drawn_pixels_.data() + at,
                           static_cast<size_t>(screen_.width)) != 0 ||
               std::memcmp(tint_.data() + at, drawn_tint_.data() + at,
                           static_cast<size_t>(screen_.width)) != 0;
    }
    if (redraw) {
      draw_screen_row(c, y, 0, kScreen.w);
      // Each run of rows drawn is a rectangle of its own.
      if (run_start >= 0 && y != last + 1) {
        // A gap closes the run of rows before it, so the unchanged rows in the gap are not
        // reported as changed.
        mark(c, {kScreen.x, kScreen.y + run_start, kScreen.w, last - run_start + 1});
        run_start = -1;
      }
      if (run_start < 0) run_start = y;
      if (first < 0) first = y;
      last = y;
      continue;
    }
    // Strictly between top and bottom, because those two rows have already been painted whole.
    for (const Sides& s : sides)
      if (y > s.top && y < s.bottom)
        for (int x : {s.left, s.right})
          if (x >= 0 && x < kScreen.w) draw_screen_row(c, y, x, x + 1);
  }
  // One column for each side over the full height of the outline, old and new positions alike.
  for (const Sides& s : sides)
    for (int x : {s.left, s.right})
      if (x >= 0 && x < kScreen.w)
        mark(c, {kScreen.x + x, kScreen.y + s.top, 1, s.bottom - s.top + 1});
  // The last run has no gap after it to close it.
  if (run_start >= 0) mark(c, {kScreen.x, kScreen.y + run_start, kScreen.w, last - run_start + 1});
  if (same_picture && first >= 0) {
    // Rows that were not drawn are the same in both.
    int vx0 = 0, vy0 = 0, vx1 = 0, vy1 = 0;
    to_virtual(kScreen.x, kScreen.y + first, vx0, vy0);
    to_virtual(kScreen.x, kScreen.y + last, vx1, vy1);
    const size_t w = static_cast<size_t>(screen_.width);
    // Copies from the first to the last row painted. The end is the start of the row after vy1, so
    // that row itself is included.
    std::copy(pixels_.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(vy0) * w),
              pixels_.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(vy1 + 1) * w),
              drawn_pixels_.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(vy0) * w));
  } else if (!same_picture) {
    drawn_pixels_ = pixels_;
  }
  // These are updated after the loop, which still needed the old values for its comparisons.
  drawn_tint_ = tint_;
  drawn_zoom_ = zoom;
  drawn_text_ = text_memory_;
  drawn_screen_ = screen_;
  drawn_colours_ = colours_;
  drawn_shown_ = shown_;
}

// Shows the program's picture, shrunk by a whole factor where it is larger than the panel but
// never enlarged.
void InspectView::draw_picture(Canvas& c) {
  const pc::Refresh& r = picture_;
  // A width of zero means there is no picture to draw, and the last one drawn stays.
  if (r.width == 0) return;
  // With another width or height the old rows no longer line up, so a comparison would mean
  // nothing.
  const bool all =
      !drawn_all_ || drawn_picture_.width != r.width || drawn_picture_.height != r.height;
  const int shrink = std::max(1, std::max((r.width + kPicture.w - 1) / kPicture.w,
                                          (r.height + kPicture.h - 1) / kPicture.h));
  if (all) {
    // Clears what a larger picture may have left around the new one.
    fill(c, kPicture, 0);
    mark(c, kPicture);
  }
  int first = -1, last = -1;
  for (int y = 0; y * shrink < r.height && y < kPicture.h; ++y) {
    const int sy = y * shrink;
    const size_t row = static_cast<size_t>(sy) * static_cast<size_t>(r.width) * 3;
    // Just the rows that are sampled get compared: at a shrink of 2, a change in an odd row alone
    // is not visible and repaints nothing.
    if (!all && std::memcmp(r.rgb.data() + row, drawn_picture_.rgb.data() + row,
                            static_cast<size_t>(r.width) * 3) == 0)
      continue;
    uint32_t* out = c.pixels.data() +
                    static_cast<size_t>(kPicture.y + y) * static_cast<size_t>(c.width) +
                    static_cast<size_t>(kPicture.x);
    for (int x = 0; x * shrink < r.width && x < kPicture.w; ++x)
      out[x] = rgb8(r.pixel(x * shrink, sy));
    if (first < 0) first = y;
    last = y;
  }
  if (first >= 0 && !all) mark(c, {kPicture.x, kPicture.y + first, kPicture.w, last - first + 1});
  if (all) {
    drawn_picture_.width = r.width;
    drawn_picture_.height = r.height;
    drawn_picture_.rgb = r.rgb;
  } else if (first >= 0) {
    const size_t row = static_cast<size_t>(r.width) * 3;
    // Copies the picture rows from the first changed panel row to the last. At a shrink of 2,
    // panel rows 3 to 5 give picture rows 6 to 10.
    std::copy(
        r.rgb.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(first * shrink) * row),
        r.rgb.begin() + static_cast<ptrdiff_t>(std::min(static_cast<size_t>(r.height),
                                                        static_cast<size_t>(last * shrink + 1)) *
                                               row),
        drawn_picture_.rgb.begin() +
            static_cast<ptrdiff_t>(static_cast<size_t>(first * shrink) * row));
  }
}

void InspectView::draw_palette(Canvas& c) {
  int hover = -1;
  if (hover_x_ >= kPalette.x && hover_y_ >= kPalette.y && hover_x_ < kPalette.x + kPalette.w &&
      hover_y_ < kPalette.y + kPalette.h)
    hover = (hover_y_ - kPalette.y) / kSwatch * 16 + (hover_x_ - kPalette.x) / kSwatch;
  // The values the swatches depend on are packed into one string of bytes and compared with those
  // of the last draw. Anything new that affects the drawing has to be added here, or a change in
  // it would not repaint the palette.
  std::vector<uint8_t> inputs(now_.dac.begin(), now_.dac.end());
  inputs.push_back(now_.pel_mask);
  inputs.push_back(static_cast<uint8_t>(hover + 1));
  inputs.push_back(have_before_);
  if (have_before_) inputs.insert(inputs.end(), before_.dac.begin(), before_.dac.end());
  if (drawn_all_ && inputs == drawn_palette_) return;
  drawn_palette_ = std::move(inputs);
  fill(c, kPalette, 0);
  for (int i = 0; i < 256; ++i) {
    const int x = kPalette.x + (i % 16) * kSwatch, y = kPalette.y + (i / 16) * kSwatch;
    const size_t at = static_cast<size_t>(i) * 3;
    const bool changed = have_before_ && std::memcmp(&now_.dac[at], &before_.dac[at], 3) != 0;
    // A changed entry has a frame; the one pointed at, a brighter one.
    if (changed || i == hover) fill(c, {x, y, kSwatch, kSwatch}, i == hover ? 0xFFFFFF : kChanged);
    // Leaves two pixels free on each side, where the fill beneath shows as a frame or the black
    // background as a gap.
    fill(c, {x + 2, y + 2, kSwatch - 4, kSwatch - 4}, xrgb(&now_.dac[at]));
  }
  mark(c, kPalette);
}

// The view's lines of text, each in its place; drawn again only where one differs from
// what the canvas shows.
class InspectView::TextLines {
 public:
  // One line with its place; `chars` is the width cleared for it, not the length of its text.
  struct Slot {
    int x, y, chars;
    std::string text;
    uint32_t colour;
  };
  // A line at row y of panel r, unless the panel is full; y moves to the next line.
  void add(const Rect& r, int& y, std::string s, uint32_t colour) {
    // A line without eight free rows is dropped and y stays put, so the lines that follow it in
    // the same panel are dropped as well.
    if (y + 8 > r.y + r.h) return;
    slots.push_back({r.x, y, r.w / kChars, std::move(s), colour});
    y += kLine;
  }
  std::vector<Slot> slots;
};

void InspectView::title_lines(TextLines& lines) const {
  int y = 8;
  lines.add(
      {kScreen.x, 8, kScreen.w, 8}, y,
      screen_.text ? format_text("text memory, %d x %d cells", screen_.width, screen_.height)
      : user_zoom_ == 1
          ? format_text("virtual screen %d x %d, planes interleaved", screen_.width, screen_.height)
          : format_text("virtual screen %d x %d, x%d from (%d, %d)%s", screen_.width,
                        screen_.height, user_zoom_, origin_x_, origin_y_,
                        grid_shown() ? ", bytes outlined, planes along the top" : ""),
      kTitle);
  y = 8;
  lines.add({kPicture.x, 8, kPicture.w, 8}, y,
            format_text("refresh %llu, %d x %d", static_cast<unsigned long long>(index_),
                        picture_.width, picture_.height),
            kTitle);
  y = kPalette.y - 12;
  lines.add({kPalette.x, y, kPalette.w, 8}, y, "DAC, changed entries framed", kTitle);
}

// Under the palette: what the pointer is on, the DAC's own state.
void InspectView::pointer_lines(TextLines& lines) const {
  int y = kPalette.y + kPalette.h + 6;
  // Room for four lines: the pointer's text, padded to two so that the DAC lines below do not jump
  // as the pointer moves, and then those lines.
  const Rect under{kPalette.x, y, kPalette.w, 4 * kLine};
  const std::string hover = describe_point(hover_x_, hover_y_);
  for (const std::string& s : wrap(hover.empty() ? "point at a swatch or pixel" : hover, 40, "  "))
    lines.add(under, y, s, hover.empty() ? kDim : kText);
  while (y < under.y + 2 * kLine) lines.add(under, y, "", kText);
  for (const pc::RegisterLine& l : registers_)
    if (l.block == pc::RegisterBlock::dac)
      lines.add(under, y, l.text, register_changed(l) ? kChanged : kText);
}

void InspectView::register_lines(TextLines& lines) const {
  int y = kRegisters.y;
  const size_t width = static_cast<size_t>(kRegisters.w / kChars);
  // No block has this number, so the first register also gets a heading. Headings come at each
  // change of block, which relies on the registers being listed block by block.
  int block = -1;
  for (size_t i = 0; i < registers_.size(); ++i) {
    const pc::RegisterLine& l = registers_[i];
    // These are shown under the palette by pointer_lines().
    if (l.block == pc::RegisterBlock::dac) continue;
    if (static_cast<int>(l.block) != block) {
      block = static_cast<int>(l.block);
      lines.add(kRegisters, y, pc::block_name(l.block), kTitle);
    }
    std::string s;
    bool changed = register_changed(l);
    if (l.block == pc::RegisterBlock::attribute && l.index < 16) {
      // Sixteen palette registers, eight to a line.
      if (l.index % 8 != 0) continue;
      s = format_text("%02X-%02X", l.index, l.index + 7);
      for (size_t k = 0; k < 8; ++k) {
        s += format_text(" %02X", registers_[i + k].value);
        // One changed register is enough to highlight the whole line of eight.
        changed = changed || register_changed(registers_[i + k]);
      }
      s += "  palette: DAC indices";
    } else if (l.index >= 0) {
      s = format_text("%02X %02X ", l.index, l.value) + l.text;
    } else {
      s = format_text("   %02X ", l.value) + l.text;
    }
    // One column is kept back for the star that marks a changed register.
    for (const std::string& part : wrap(s, width - 1, "       "))
      lines.add(kRegisters, y, (changed ? "*" : " ") + part, changed ? kChanged : kText);
  }
}

// What the program did in this refresh.
void InspectView::activity_lines(TextLines& out) const {
  int y = kActivity.y;
  const size_t awidth = static_cast<size_t>(kActivity.w / kChars);
  const pc::Activity& a = activity_;
  std::string ports = "port writes:";
  std::string reads = "port reads:";
  for (uint16_t p = pc::Activity::kFirstVgaPort;
       p < pc::Activity::kFirstVgaPort + pc::Activity::kVgaPorts; ++p) {
    // Ports without accesses are left out, which keeps the list short.
    if (a.port_write_count(p)) ports += format_text(" %03X %u", p, a.port_write_count(p));
    if (a.port_read_count(p)) reads += format_text(" %03X %u", p, a.port_read_count(p));
  }
  std::vector<std::string> lines = {
      format_text("in refresh %llu the program made:", static_cast<unsigned long long>(index_))};
  // The library's routines it called, with the bytes each wrote.
  std::string calls = "calls:";
  for (size_t i = 0; i < pc::kRoutineTableSize; ++i)
    if (const pc::Activity::RoutineUse& u = a.routines[i]; u.calls)
      calls += format_text(" %s x%u (%u B)", pc::routine_name(i), u.calls, u.bytes);
  // "calls:" has six characters, so this length means that no routine was added.
  if (calls.size() == 6) calls += " none";
  if (pc::routine_calls_seen())
    for (const std::string& s : wrap(calls, awidth, "  ")) lines.push_back(s);
  for (const std::string& s : wrap(ports, awidth, "  ")) lines.push_back(s);
  for (const std::string& s : wrap(reads, awidth, "  ")) lines.push_back(s);
  lines.push_back(format_text("bytes per plane: %u %u %u %u (writes %u, reads %u)",
                              a.plane_bytes[0], a.plane_bytes[1], a.plane_bytes[2],
                              a.plane_bytes[3], a.memory_writes, a.memory_reads));
  lines.push_back(format_text("palette loads %u (%u entries), window moves %u", a.palette_loads,
                              a.palette_entries, a.start_address_writes));
  lines.push_back(format_text("BIOS calls: int 10h %u, int 16h %u; keystrokes taken %u",
                              a.video_bios_calls, a.keyboard_bios_calls, a.keys_taken));
  lines.push_back(format_text("block calls: %u moves, %u writes, %u fills", a.block_moves,
                              a.block_writes, a.block_fills));
  // Empty until a click has landed on the virtual screen or the palette; the last line then
  // becomes a dimmed hint.
  const std::string clicked = describe_point(click_x_, click_y_);
  lines.push_back(clicked.empty() ? "click the virtual screen to name a pixel"
                                  : "clicked " + clicked);
  // The rest of the panel is filled with empty lines. They wipe what a longer list left behind and
  // keep the number of lines steady, which draw_texts() needs to compare line by line.
  for (size_t i = 0; i < lines.size(); ++i)
    out.add(kActivity, y, lines[i],
            i == 0                                       ? kTitle
            : (i + 1 == lines.size() && clicked.empty()) ? kDim
                                                         : kText);
  while (y + 8 <= kActivity.y + kActivity.h) out.add(kActivity, y, "", kText);
}

// Status and keys.
void InspectView::status_line(TextLines& lines) const {
  int y = kStatus.y;
  // Picoseconds to seconds: 2,500,000,000,000 is shown as 2.500 s. What does not fit the panel's
  // width is cut off.
  lines.add(kStatus, y,
            format_text("%s %s  %.3f s  |  Pause/Space pause  Right +1 refresh  Down +1 frame  "
                        "Left -1  PgUp -1 s  -/+ speed  wheel zoom, drag pan  %s",
                        status_.paused ? "PAUSED" : "running", status_.speed,
                        static_cast<double>(time_ps_) * 1e-12, status_.note.c_str()),
            status_.paused ? kChanged : kText);
}

// Collects the lines of all text panels in a fixed order and repaints those whose text or colour
// differs from the last draw.
void InspectView::draw_texts(Canvas& c) {
  TextLines lines;
  title_lines(lines);
  pointer_lines(lines);
  register_lines(lines);
  activity_lines(lines);
  status_line(lines);
  const std::vector<TextLines::Slot>& slots = lines.slots;
  // Lines are matched by their number in the list, so a different count means the pairs no longer
  // belong together and everything is painted again.
  const bool all = !drawn_all_ || slots.size() != drawn_lines_.size();
  drawn_lines_.resize(slots.size());
  for (size_t i = 0; i < slots.size(); ++i) {
    const TextLines::Slot& s = slots[i];
    if (!all && drawn_lines_[i].first == s.text && drawn_lines_[i].second == s.colour) continue;
    // The full width is cleared and marked, so the tail of a longer old text goes too.
    const Rect box{s.x, s.y, s.chars * kChars, 8};
    fill(c, box, kPanelBack);
    text(c, s.x, s.y, s.text, s.colour, box.w);
    mark(c, box);
    drawn_lines_[i] = {s.text, s.colour};
  }
}

// Paints the timeline as three rows of marks with ticks and the position below them. It is
// repainted whole when the refresh shown, the window or the timeline's length changes.
void InspectView::draw_strip(Canvas& c) {
  const std::pair<uint64_t, uint64_t> window = strip_window();
  const uint64_t first = window.first, span = window.second;
  const std::array<uint64_t, 4> inputs{index_, first, span, timeline_.size()};
  if (drawn_all_ && drawn_strip_ == inputs) return;
  drawn_strip_ = inputs;
  fill(c, kStrip, 0);
  // This and the next two arrays are indexed by the same row number, and a row is 12 pixels high.
  const char* labels[] = {"palette", "window", "keys"};
  const uint32_t colours[] = {0xFF60FF, 0x30B0FF, kChanged};
  const uint8_t bits[] = {kPaletteMark, kWindowMark, kKeyMark};
  const int track = kStrip.x + kStripLabel;
  // The column of a refresh: the first of its block zoomed in, the one holding it zoomed
  // out; a click there goes to that refresh.
  const auto column_of = [&](uint64_t index) {
    // The index must not lie before `first`, or the unsigned difference would wrap.
    const uint64_t at = index - first, track_px = kStripTrack;
    const uint64_t begins = (at * track_px + span - 1) / span;
    const uint64_t holding = ((at + 1) * track_px + span - 1) / span - 1;
    // On a track of 100 pixels, refresh 3 of 10 begins at column 30 and ends at 39, so 30 is
    // taken. Refresh 15 of 1000 would begin at column 2, but column 1 holds refreshes 10 to 19, so
    // 1 is taken.
    return track + static_cast<int>(std::min(begins, holding));
  };
  // Where the run so far ends: beyond it lies what running forward would reach.
  const int known_end =
      timeline_.size() > first ? std::min(kStrip.x + kStrip.w, column_of(timeline_.size())) : track;
  for (int row = 0; row < 3; ++row) {
    const int y = kStrip.y + row * 12;
    text(c, kStrip.x, y + 2, labels[row], kText);
    // The base line is brighter up to the end of the run so far and dimmer beyond it.
    fill(c, {track, y + 11, known_end - track, 1}, 0x484848);
    fill(c, {known_end, y + 11, kStrip.x + kStrip.w - known_end, 1}, 0x202020);
  }
  // Each column holds the marks of the refreshes it covers; zoomed in far enough, each
  // refresh is a block with a gap after it.
  const bool gaps = span * 3 <= static_cast<uint64_t>(kStripTrack);
  for (int x = 0; x < kStripTrack; ++x) {
    const uint64_t lo = first + static_cast<uint64_t>(x) * span / kStripTrack;
    // A column covers at least one refresh; zoomed in, both bounds would otherwise be equal and
    // the column empty.
    const uint64_t hi = std::max(lo + 1, first + static_cast<uint64_t>(x + 1) * span / kStripTrack);
    // The next column belongs to another refresh, so this one stays blank: at 4 pixels a refresh,
    // three are painted and the fourth is the gap.
    if (gaps && first + static_cast<uint64_t>(x + 1) * span / kStripTrack != lo)
      continue;  // the last column of a refresh
    uint8_t on = 0;
    // Zoomed out, a mark on any refresh in the column shows, so single events are not lost.
    // Columns past the timeline stay blank.
    for (uint64_t i = lo; i < hi && i < timeline_.size(); ++i) on |= timeline_[i];
    for (int row = 0; row < 3; ++row)
      if (on & bits[row]) fill(c, {track + x, kStrip.y + row * 12 + 2, 1, 9}, colours[row]);
  }
  // Labelled ticks at a round number of refreshes, far enough apart for their labels.
  uint64_t tick = 10;
  for (const uint64_t t : {10, 30, 60, 120, 300, 600, 1200, 3000, 6000, 12000, 30000, 60000}) {
    tick = t;
    // Takes the first step that puts ticks at least 64 pixels apart; if none does, the largest
    // stays. With 640 pixels for 1000 refreshes, 60 gives 38 and 120 gives 76, so 120 is used.
    if (t * kStripTrack / span >= 64) break;
  }
  // Starts at the first multiple of the tick inside the window: from refresh 95 with a tick of 30
  // that is 120.
  for (uint64_t i = (first + tick - 1) / tick * tick; i < first + span; i += tick) {
    const int x = column_of(i);
    fill(c, {x, kStrip.y + 36, 1, 4}, kText);
    const std::string label = std::to_string(i);
    // A label that would run past the strip's right end is left out; its tick remains.
    if (x + 2 + static_cast<int>(label.size()) * kChars < kStrip.x + kStrip.w)
      text(c, x + 2, kStrip.y + 38, label, kDim);
  }
  if (index_ >= first && index_ < first + span) {
    // As wide as a refresh's block without its gap, 3 at 4 pixels a refresh, and one pixel when
    // several refreshes share a column.
    const int width = std::max(1, static_cast<int>(kStripTrack / span) - 1);
    fill(c, {column_of(index_), kStrip.y + 48, width, 4}, kShownColour);
  }
  mark(c, kStrip);
}

}  // namespace platform::host
