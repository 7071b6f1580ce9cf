// Turns the intro's asset files into one C++ source of constant arrays:
//
//   asset_convert --palette palette.txt --logo logo.png --glyphs glyphs.png
//                 --message message.txt --output assets.cpp
//
// It checks what the arrays' declarations depend on (sizes, index and colour ranges); the
// finer rules of the art are the asset test's business. The output is written to a
// temporary file and renamed, so a failed run never leaves a half-written source behind.

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tools/glyph_sheet.hpp"
#include "tools/png_io.hpp"

namespace {

struct Options {
  std::string palette, logo, glyphs, message, output;
};

// The constant false lets a caller report an error and leave in one return statement.
bool fail(const std::string& message) {
  std::fprintf(stderr, "asset_convert: %s\n", message.c_str());
  return false;
}

bool read_file(const std::string& path, std::string& contents) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(path + ": cannot open");
  contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// 256 lines of "r g b", 0..63 each; '#' starts a comment, blank lines are skipped.
bool read_palette(const std::string& path, std::vector<int>& pal) {
  std::string text;
  if (!read_file(path, text)) return false;
  std::istringstream lines(text);
  std::string line;
  int line_number = 0;
  while (std::getline(lines, line)) {
    ++line_number;
    // Cutting the comment before splitting makes a line that holds only a comment count as blank.
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream fields(line);
    std::vector<std::string> words;
    for (std::string word; fields >> word;) words.push_back(word);
    if (words.empty()) continue;
    const std::string where = path + ":" + std::to_string(line_number) + ": ";
    if (words.size() != 3) return fail(where + "expected three numbers");
    int rgb[3];
    for (int i = 0; i < 3; ++i) {
      const std::string& word = words[static_cast<size_t>(i)];
      // The end pointer must reach the end of the word, so "12a" is refused although from_chars
      // reads 12 from it.
      auto [end, status] = std::from_chars(word.data(), word.data() + word.size(), rgb[i]);
      if (status != std::errc() || end != word.data() + word.size())
        return fail(where + "expected three numbers");
      if (rgb[i] < 0 || rgb[i] > 63) return fail(where + "component outside 0..63");
    }
    // Entries go in as whole triples and 768 is 256 times 3, so a 257th entry is refused before it
    // is added.
    if (pal.size() == 768) return fail(path + ": more than 256 entries");
    pal.insert(pal.end(), rgb, rgb + 3);
  }
  if (pal.size() != 768)
    return fail(path + ": " + std::to_string(pal.size() / 3) + " entries, 256 needed");
  return true;
}

// The exact size matters beyond this check: main computes pixel positions in the sheet from the
// expected dimensions.
bool read_picture(const std::string& path, int width, int height, tools::IndexedImage& image) {
  std::string error;
  if (!tools::read_indexed_png(path, image, error)) return fail(error);
  if (image.width != width || image.height != height)
    return fail(path + ": " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                ", " + std::to_string(width) + " x " + std::to_string(height) + " needed");
  return true;
}

// One line of text; a single line ending after it is not part of the message.
bool read_message(const std::string& path, std::string& message) {
  if (!read_file(path, message)) return false;
  // CR LF is tried first, since removing only the LF would leave a CR that the check below
  // refuses. Just one ending is dropped, so a second trailing newline fails there too.
  if (message.ends_with("\r\n"))
    message.resize(message.size() - 2);
  else if (message.ends_with('\n'))
    message.pop_back();
  // The cast makes byte 0xC3 count as 195 whether or not char is signed. Keeping to 32..126 also
  // means that write_source has only quotes and backslashes to escape.
  for (char c : message)
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126)
      return fail(path + ": the message is one line of printable ASCII");
  if (message.size() != static_cast<size_t>(tav::MessageLength))
    return fail(path + ": " + std::to_string(message.size()) + " characters, " +
                std::to_string(tav::MessageLength) +
                " needed (mind the eight spaces at its end, which editors like to strip)");
  return true;
}

// The break comes before each group, so the list starts on a line of its own; C++ allows the comma
// left after the last value.
void write_bytes(std::ostream& out, const std::vector<int>& bytes, int per_line) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    out << (i % per_line == 0 ? "\n    " : " ") << bytes[i] << ',';
  }
  out << '\n';
}

// The whole source is built in memory first, so the disk is touched only once the text is
// complete.
bool write_source(const Options& options, const std::vector<int>& pal, const std::vector<int>& logo,
                  const std::vector<int>& font, const std::string& message) {
  std::ostringstream out;
  out << "// Made by asset_convert from palette.txt, logo.png, glyphs.png and message.txt.\n"
         "#include \"intro/assets.hpp\"\n\n"
         "namespace tav {\n\n"
         "const graph::PalType Pal = {";
  write_bytes(out, pal, 12);
  out << "};\n\nconst graph::Byte Logo[LogoWidth * LogoHeight] = {";
  write_bytes(out, logo, 20);
  out << "};\n\nconst graph::Byte Font[GlyphCount * GlyphSize] = {";
  write_bytes(out, font, 25);
  out << "};\n\nconst char Message[MessageLength + 1] =\n    \"";
  for (char c : message) {
    // Without the backslash, a quote would end the generated literal early and a backslash would
    // start an escape sequence.
    if (c == '"' || c == '\\') out << '\\';
    out << c;
  }
  out << "\";\n\n}  // namespace tav\n";

  // The temporary name lies in the same directory as the output, so the rename need not cross file
  // systems.
  const std::string temporary = options.output + ".tmp";
  {
    // The inner block closes the file before the rename. A failed open leaves the stream in a
    // failed state, so the test after flush catches that as well as a failed write.
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file << out.str();
    if (!file.flush()) return fail(temporary + ": write failed");
  }
  if (std::rename(temporary.c_str(), options.output.c_str()) != 0)
    return fail(options.output + ": cannot replace");
  return true;
}

// Options may come in any order, and a repeated one keeps its last value. The word after an option
// is taken as its value even if it starts with dashes; an empty value counts as missing.
bool parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    std::string* slot = name == "--palette"   ? &options.palette
                        : name == "--logo"    ? &options.logo
                        : name == "--glyphs"  ? &options.glyphs
                        : name == "--message" ? &options.message
                        : name == "--output"  ? &options.output
                                              : nullptr;
    if (!slot || i + 1 == argc) return fail("unknown option or missing value: " + name);
    *slot = argv[++i];
  }
  if (options.palette.empty() || options.logo.empty() || options.glyphs.empty() ||
      options.message.empty() || options.output.empty())
    return fail(
        "usage: asset_convert --palette FILE --logo FILE --glyphs FILE --message FILE "
        "--output FILE");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  // Status 2 means a bad command line, 1 a failure in reading, checking or writing.
  if (!parse(argc, argv, options)) return 2;

  std::vector<int> pal;
  tools::IndexedImage logo_image, sheet;
  std::string message;
  // The first reader to fail has already printed its message and stops the chain, so no output is
  // begun unless all four inputs pass.
  if (!read_palette(options.palette, pal) ||
      !read_picture(options.logo, tav::LogoWidth, tav::LogoHeight, logo_image) ||
      !read_picture(options.glyphs, tools::SheetWidth, tools::SheetHeight, sheet) ||
      !read_message(options.message, message))
    return 1;

  // The pixels are widened to int because a stream would print 8-bit values as characters, not
  // numbers.
  const std::vector<int> logo(logo_image.pixels.begin(), logo_image.pixels.end());
  // Cut the sheet into glyphs, each a linear bitmap of its own.
  std::vector<int> font;
  font.reserve(static_cast<size_t>(tav::GlyphCount) * tav::GlyphSize);
  // Example: glyph 10 has its corner at x 25, y 24 in the sheet. Its pixel x 3, y 2 is therefore
  // sheet pixel 28, 26, at index 26 * 225 + 28 = 5878, and lands in font at 10 * 600 + 2 * 25 + 3
  // = 6053.
  for (int k = 0; k < tav::GlyphCount; ++k)
    for (int y = 0; y < tav::GlyphHeight; ++y)
      for (int x = 0; x < tav::GlyphWidth; ++x)
        font.push_back(sheet.pixels[static_cast<size_t>(tools::sheet_y(k) + y) * sheet.width +
                                    tools::sheet_x(k) + x]);

  return write_source(options, pal, logo, font, message) ? 0 : 1;
}
