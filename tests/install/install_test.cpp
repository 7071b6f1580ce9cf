// What an installation holds and how it behaves: the manual page against --help, the
// desktop entry, `cmake --install` into a prefix of the test's own, and the Debian
// packages made by packaging/make-deb, unpacked and run from where they were unpacked;
// and a program of one's own built outside the tree against either.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host/record/child_process.hpp"
#include "tests/host/paths.hpp"
#include "tests/host/support.hpp"
#include "tests/install/paths.hpp"
#ifdef TAV_INSTALL_TEST_DOSBOX
#include "tests/crosscheck/dosbox.hpp"
#include "tests/crosscheck/video.hpp"
#include "tests/dos/intro_in_dosbox.hpp"
#include "tests/dos/paths.hpp"
#endif

namespace host_test {
namespace {

constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// The option names (-h, --record, ...) that `text` holds: a dash or two after a blank, a
// comma, a bracket or a bar, then letters, digits and inner dashes.
std::set<std::string> option_names(const std::string& text) {
  const auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  std::set<std::string> names;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '-' ||
        (i > 0 && std::string_view(" \t\n,[|").find(text[i - 1]) == std::string_view::npos))
      continue;
    size_t end = i + (i + 1 < text.size() && text[i + 1] == '-' ? 2 : 1);
    if (end >= text.size() || !word(text[end])) continue;
    while (end < text.size() && (word(text[end]) || text[end] == '-')) ++end;
    names.insert(text.substr(i, end - i));
    i = end;
  }
  return names;
}

// The options --help lists: its lines that begin, after some indent, with a dash; of
// each, the part before the description's column (two or more spaces).
std::set<std::string> help_options(const std::string& help) {
  std::string heads;
  for (const std::string& line : lines(help)) {
    const size_t start = line.find_first_not_of(' ');
    if (start == 0 || start == std::string::npos || line[start] != '-') continue;
    const size_t gap = line.find("  ", start);
    heads += line.substr(start, gap == std::string::npos ? std::string::npos : gap - start) + "\n";
  }
  return option_names(heads);
}

// A roff line's text: no request name, no font changes, escaped dashes plain, no quotes.
std::string plain_roff(const std::string& line) {
  std::string s;
  size_t i = 0;
  if (!line.empty() && line[0] == '.') i = std::min(line.find(' '), line.size() - 1) + 1;
  for (; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) {
      if (line[i + 1] == '-') s += '-';
      if (line[i + 1] == 'f') ++i;  // and the font's letter
      ++i;
    } else {
      s += line[i] == '"' ? ' ' : line[i];
    }
  }
  return s;
}

// The section named `name` of a man page's source: the lines after its .SH up to the next.
std::vector<std::string> man_section(const std::string& source, const std::string& name) {
  std::vector<std::string> out;
  bool inside = false;
  for (const std::string& line : lines(source)) {
    if (line.rfind(".SH", 0) == 0) {
      std::string title = line.substr(3);
      title.erase(0, title.find_first_not_of(" \""));
      title.erase(title.find_last_not_of(" \"") + 1);
      inside = title == name;
      continue;
    }
    if (inside) out.push_back(line);
  }
  return out;
}

// The tags of the OPTIONS section: the line after each .TP.
std::set<std::string> man_options(const std::string& source) {
  const auto section = man_section(source, "OPTIONS");
  std::string tags;
  for (size_t i = 0; i + 1 < section.size(); ++i)
    if (section[i].rfind(".TP", 0) == 0) tags += plain_roff(section[i + 1]) + "\n";
  return option_names(tags);
}

std::string joined(const std::set<std::string>& names) {
  std::string s;
  for (const auto& n : names) s += (s.empty() ? "" : " ") + n;
  return s;
}

std::vector<std::string> section_titles(const std::string& source) {
  std::vector<std::string> titles;
  for (const std::string& line : lines(source))
    if (line.rfind(".SH ", 0) == 0) titles.push_back(line.substr(4));
  return titles;
}

// Renders a page with man, as a user's terminal would show it but without one.
Result render_man_page(const std::string& path) {
  ProcessLaunch launch;
  launch.argv = {"man", "--warnings", "-l", path};
  launch.env = {{"MANWIDTH", "80"}, {"MANPAGER", "cat"}, {"PAGER", "cat"}};
  return run(launch, 60);
}

void expect_renders(const std::string& page) {
  const Result r = render_man_page(page);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "") << "man warns about " << page;
  EXPECT_NE(r.out.find("tav - a VGA demo intro"), std::string::npos) << r.out;
  for (const char* heading : {"SYNOPSIS", "OPTIONS", "KEYS", "EXIT STATUS", "EXAMPLES"})
    EXPECT_NE(r.out.find(std::string("\n") + heading + "\n"), std::string::npos) << heading;
}

// A PNG's size and colour type from its header; {0, 0, -1} for anything else.
struct PngHeader {
  int width = 0, height = 0, colour_type = -1;
};
PngHeader png_header(const std::string& path) {
  const std::string data = read_file(path);
  if (data.size() < 26 || data.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
      data.compare(12, 4, "IHDR") != 0)
    return {};
  const auto be32 = [&](size_t at) {
    int v = 0;
    for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(data[at + i]);
    return v;
  };
  return {be32(16), be32(20), static_cast<uint8_t>(data[25])};
}

// Every file under `root`, as paths relative to it, sorted.
std::vector<std::string> files_under(const std::string& root) {
  ProcessLaunch launch;
  launch.argv = {"find", root, "-type", "f", "-printf", "%P\\n"};
  auto names = lines(run(launch, 60).out);
  std::sort(names.begin(), names.end());
  return names;
}

// What an installation under `datadir` (share) must hold besides the program.
std::vector<std::string> expected_data_files(const std::string& share, bool debian) {
  std::vector<std::string> files = {
      share + "/applications/tav.desktop",
      share + "/doc/tav/LICENSE",
      share + "/doc/tav/README.md",
      share + (debian ? "/man/man1/tav.1.gz" : "/man/man1/tav.1"),
      share + "/tav/dos/TAV.EXE",
      share + "/tav/web/index.html",
      share + "/tav/web/tav.html",
      share + "/tav/web/tav.js",
      share + "/tav/web/tav.wasm",
  };
  if (debian)
    files.insert(files.end(), {share + "/doc/tav/changelog.gz", share + "/doc/tav/copyright"});
  for (int size : kIconSizes) {
    const std::string n = std::to_string(size);
    files.push_back(share + "/icons/hicolor/" + n + "x" + n + "/apps/tav.png");
  }
  return files;
}

// The page's download link reaches the installation's one TAV.EXE.
void expect_page_links_the_exe(const std::string& share) {
  const std::string link = share + "/tav/web/TAV.EXE";
  ASSERT_TRUE(std::filesystem::is_symlink(link)) << link;
  EXPECT_EQ(std::filesystem::read_symlink(link), "../dos/TAV.EXE");
  EXPECT_TRUE(std::filesystem::equivalent(link, share + "/tav/dos/TAV.EXE"));
  EXPECT_NE(read_file(share + "/tav/web/index.html").find("href=\"TAV.EXE\" download"),
            std::string::npos);
}

void expect_icons(const std::string& hicolor) {
  for (int size : kIconSizes) {
    const std::string n = std::to_string(size);
    const PngHeader h = png_header(hicolor + "/" + n + "x" + n + "/apps/tav.png");
    EXPECT_EQ(h.width, size);
    EXPECT_EQ(h.height, size);
    EXPECT_EQ(h.colour_type, 6) << "RGBA";
  }
}

// What the development files add under `lib` and `include` of a prefix.
std::vector<std::string> expected_dev_files(const std::string& lib, const std::string& include) {
  std::vector<std::string> files;
  for (const char* name :
       {"libtav_bios.a", "libtav_graphics.a", "libtav_host.a", "libtav_platform_pc.a",
        "pkgconfig/tav.pc", "cmake/TAV/TAVConfig.cmake", "cmake/TAV/TAVConfigVersion.cmake",
        "cmake/TAV/TAVProgram.cmake", "cmake/TAV/TAVTargets.cmake", "cmake/TAV/nested_build.sh",
        "cmake/TAV/program_state.ld.in"})
    files.push_back(lib + "/" + name);
  // The targets' file for the build's configuration, whatever it is called.
  files.push_back(lib + "/cmake/TAV/TAVTargets-");
  // The library built for DOS, for NAME.EXE.
  if (kDosKit)
    for (const char* name :
         {"TAVDosConfig.cmake", "TAVDosTargets.cmake", "TAVDosTargets-", "check_image",
          "libtav_bios.a", "libtav_graphics.a", "libtav_platform_dos.a", "program.cmake",
          "program.ld", "start.o", "toolchain.cmake"})
      files.push_back(lib + "/tav/dos/" + name);
  // The library built for the browser, for the page.
  if (kWebKit) {
    for (const char* name :
         {"TAVWebConfig.cmake", "TAVWebTargets.cmake", "TAVWebTargets-", "libtav_bios.a",
          "libtav_graphics.a", "libtav_platform_pc.a", "libtav_web_host.a", "index.html",
          "one_file_loader.js", "one_file_page.cmake", "page.cmake", "page_worker.js",
          "program_statics_table.cjs"})
      files.push_back(lib + "/tav/web/" + name);
    files.push_back(include + "/tav/platform/host/web/page.hpp");
  }
  for (const char* header :
       {"bios/graph.hpp", "bios/types.hpp", "graphics/modex.hpp", "platform/host/start.hpp",
        "platform/seam/dos.hpp", "platform/seam/program.hpp"})
    files.push_back(include + "/tav/" + header);
  return files;
}

// The files under `root`, with any ...Targets-CONFIG.cmake named as expected_dev_files
// names it.
std::vector<std::string> files_under_as_expected(const std::string& root) {
  auto names = files_under(root);
  for (std::string& n : names)
    if (const size_t at = n.rfind("Targets-"); at != std::string::npos && n.find('/', at) == n.npos)
      n.erase(at + std::string("Targets-").size());
  std::sort(names.begin(), names.end());
  return names;
}

#ifdef TAV_INSTALL_TEST_DOSBOX
// HELLO.EXE in DOSBox: DOSBox's video capture, from when its window takes the mode's
// size until KEYLATER.COM presses Escape, ends with `picture` (the native program's);
// then the program ends with status 0, in text mode, the vectors as they were.
void expect_runs_in_dosbox(const std::string& exe, const Image& picture) {
  std::string missing;
  if (!crosscheck::dosbox_available(missing)) {
    std::printf("HELLO.EXE not run: %s is not installed\n", missing.c_str());
    return;
  }
  dos_test::Dosbox dosbox({kKeyLater, dos_test::kRunner, exe},
                          {"KEYLATER.COM", "RUNNER.COM HELLO.EXE"}, "max");
  ASSERT_TRUE(dosbox.wait_for_window("640x480", 60)) << "DOSBox never showed hello's mode";
  dosbox.key("ctrl+alt+F5");
  const Result said = dosbox.finish(120);
  ASSERT_EQ(said.status, 0) << said.out << said.err;
  ASSERT_TRUE(exists(dosbox.drive() + "/RESULT.TXT")) << said.out << said.err;
  EXPECT_EQ(dos_test::result_lines(read_file(dosbox.drive() + "/RESULT.TXT")),
            (std::vector<std::string>{"status 0", "vectors same", "mode 3"}));

  std::vector<uint64_t> frames;
  std::vector<std::vector<uint64_t>> rows;
  for (const std::string& name : list_dir(dosbox.captures())) {
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".avi") != 0) continue;
    std::string error;
    ASSERT_TRUE(crosscheck::video_hashes(dosbox.captures() + "/" + name, picture.width,
                                         picture.height, frames, error, &rows))
        << error;
  }
  ASSERT_FALSE(rows.empty()) << "DOSBox captured nothing before the key";
  platform::pc::Refresh ours;
  ours.width = picture.width;
  ours.height = picture.height;
  ours.rgb = picture.rgb;
  std::vector<uint64_t> our_rows;
  crosscheck::video_hash(ours, &our_rows);
  // Every row but the greeting's (108 to 131), whose letters DOSBox draws from a ROM
  // font of its own, not ours.
  ASSERT_EQ(rows.back().size(), our_rows.size());
  for (size_t y = 0; y < our_rows.size(); ++y) {
    if (y >= 108 && y <= 131) continue;
    EXPECT_EQ(rows.back()[y], our_rows[y]) << "DOSBox's last picture of HELLO.EXE, row " << y;
  }
}
#endif

// The page, opened from the disk in Chromium and held at refresh 2, shows `picture`
// under the program's name.
// Where the browser test has not installed playwright-core in this build tree (when run
// alone), says so instead.
void expect_page_shows(const std::string& page, const Image& picture) {
  const std::string chromium = platform::host::find_on_path("chromium");
  if (chromium.empty() || !exists(std::string(kNodeModules) + "/playwright-core")) {
    std::printf(
        "hello's page not shown: no chromium, or no playwright-core in %s (web_page "
        "installs it)\n",
        kNodeModules);
    return;
  }
  TempDir out;
  ProcessLaunch show;
  show.argv = {"node", kPagePicture, page, "2", out / "page.ppm"};
  show.env = {{"NODE_PATH", kNodeModules}, {"TAV_CHROMIUM", chromium}};
  const Result shown = run(show, 180);
  ASSERT_EQ(shown.status, 0) << shown.err;
  const std::string ppm = read_file(out / "page.ppm");
  const std::string header =
      "P6\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n255\n";
  ASSERT_EQ(ppm.substr(0, header.size()), header);
  EXPECT_TRUE(ppm.compare(header.size(), std::string::npos,
                          std::string(picture.rgb.begin(), picture.rgb.end())) == 0)
      << "the page's refresh 2 is not the native program's";
  // Titled as its window is: by its name, for it gives no title of its own.
  EXPECT_EQ(shown.out, "hello\n");
}

// `program` in a window and in the inside view, on an X server of the test's own: each
// opens its window, titled with the program's name, and SIGTERM ends it as it ends tav.
void expect_opens_its_windows(const std::string& program) {
  XServer server(1280, 720);
  const std::vector<std::pair<std::string, std::optional<std::string>>> env = {
      {"DISPLAY", server.display()},
      {"WAYLAND_DISPLAY", std::nullopt},
      {"SDL_VIDEODRIVER", std::nullopt}};
  for (const bool inspect : {false, true}) {
    SCOPED_TRACE(inspect ? "the inside view" : "the plain window");
    ProcessLaunch launch;
    launch.argv = {program};
    if (inspect) launch.argv.push_back("--inspect");
    launch.env = env;
    Process hello(launch);
    const bool shown = wait_until(
        [&] {
          ProcessLaunch search;
          search.argv = {"xdotool", "search", "--name", "^hello"};
          search.env = env;
          return !lines(run(search, 30).out).empty();
        },
        30);
    ASSERT_TRUE(shown) << hello.err_so_far();
    kill(hello.pid(), SIGTERM);
    const Result r = hello.wait(60);
    EXPECT_EQ(r.status, 128 + SIGTERM);
    EXPECT_EQ(r.err.rfind("hello: interrupted by SIGTERM after ", 0), 0u) << r.err;
  }
}

// The statics of `program` in namespaces modex::, graph:: and hello::, by the section
// each lies in, from its symbol table.
std::vector<std::pair<std::string, std::string>> statics_by_section(const std::string& program) {
  ProcessLaunch table;
  table.argv = {"objdump", "-t", "-C", program};
  const Result r = run(table, 60);
  std::vector<std::pair<std::string, std::string>> out;
  // ADDRESS FLAGS(7) SECTION\tSIZE NAME
  for (const std::string& line : lines(r.out)) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos || tab < 26 || line[24] != ' ') continue;
    const std::string section = line.substr(25, tab - 25);
    const size_t name = line.find_first_not_of(' ', line.find(' ', tab + 1));
    if (name == std::string::npos) continue;
    const std::string symbol = line.substr(name);
    const bool writable =
        section == ".data" || section == ".bss" || section.rfind(".tav_state", 0) == 0;
    if (!writable) continue;
    for (const char* space : {"modex::", "graph::", "hello::"})
      if (symbol.rfind(space, 0) == 0) out.emplace_back(symbol, section);
  }
  return out;
}

// The project beside this test, copied out of the tree, built with `prefix` as where
// the package is found; its program run headless and its first picture checked: lines
// from (x, 0) to (319 - x, 239) for every x divisible by 8, in orange over dark blue.
// The same source is built by the README's pkg-config lines too, with its main.cpp:
// that program opens its windows with nothing copied beside it.
// Where the installation has the library built for DOS, the CMake build makes
// HELLO.EXE and the page as well. With `readme`, the README's other commands too: the
// window, the inside view, a video, HELLO.EXE in DOSBox and the page in a browser.
void expect_own_project_runs(const std::string& prefix, bool readme) {
  TempDir work;
  ProcessLaunch copy;
  copy.argv = {"cp", "-r", std::string(kHelloProject), work / "hello"};
  ASSERT_EQ(run(copy, 60).status, 0);
  ProcessLaunch configure;
  configure.argv = {"cmake", "-S",           work / "hello",
                    "-B",    work / "build", "-DCMAKE_PREFIX_PATH=" + prefix};
  const Result configured = run(configure, 300);
  ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
  ProcessLaunch build;
  build.argv = {"cmake", "--build", work / "build", "-j2"};
  const Result built = run(build, 600);
  ASSERT_EQ(built.status, 0) << built.out << built.err;
  // Told not to, it plans no builds for DOS or the browser.
  ProcessLaunch native_only = configure;
  native_only.argv[4] = work / "native-only";
  native_only.argv.insert(native_only.argv.end(), {"-DTAV_MAKE_EXE=OFF", "-DTAV_MAKE_PAGE=OFF"});
  const Result planned = run(native_only, 300);
  ASSERT_EQ(planned.status, 0) << planned.out << planned.err;
  EXPECT_TRUE(exists(work / "native-only/tav_add_program/hello_main.cpp"));
  for (const char* nested : {"hello_dos", "hello_web"})
    EXPECT_FALSE(exists(work / ("native-only/tav_add_program/" + std::string(nested)))) << nested;

  // The README's lines for a build without CMake, run as they stand in the project's
  // folder, with `prefix` for the prefix they name.
  const std::string readme_text = read_file(std::string(kSourceDir) + "/README.md");
  std::string script = "set -e\ncd " + work / "hello" + "\n";
  for (const char* start : {"export PKG_CONFIG_PATH=", "c++ "}) {
    const size_t at = readme_text.find(std::string("\n") + start);
    ASSERT_NE(at, std::string::npos) << "the README has no line beginning " << start;
    std::string line = readme_text.substr(at + 1, readme_text.find('\n', at + 1) - at - 1);
    if (const size_t home = line.find("~/.local"); home != std::string::npos)
      line.replace(home, std::string("~/.local").size(), prefix);
    script += line + "\n";
  }
  ProcessLaunch compile;
  compile.argv = {"sh", "-c", script};
  const Result compiled = run(compile, 600);
  ASSERT_EQ(compiled.status, 0) << script << compiled.err;
  const std::string by_pkg_config = work / "hello/hello";
  EXPECT_FALSE(exists(work / "hello/tav-window.so")) << "nothing is copied beside it";

  Image picture;
  for (const std::string& program : {work / "build/hello", by_pkg_config}) {
    SCOPED_TRACE(program);
    TempDir frames;
    ProcessLaunch play;
    play.argv = {program, "--headless", "--refreshes", "3", "--record", frames / "run"};
    const Result played = run(play, 120);
    ASSERT_EQ(played.status, 0) << played.err;
    Image image;
    std::string error;
    ASSERT_TRUE(read_png(frames / "run/000002.png", image, error)) << error;
    ASSERT_EQ(image.width, 320);
    ASSERT_EQ(image.height, 240);
    const auto eight = [](int v) { return (v << 2) | (v >> 4); };
    for (const int y : {0, 239})
      for (int x = 0; x < 320; ++x) {
        const bool line = y == 0 ? x % 8 == 0 : x % 8 == 7;
        const uint8_t* p = &image.rgb[size_t(y * 320 + x) * 3];
        const int want[3] = {eight(line ? 63 : 10), eight(line ? 40 : 20), eight(line ? 0 : 40)};
        ASSERT_EQ(std::vector<int>(p, p + 3), std::vector<int>(want, want + 3)) << x << ", " << y;
      }
    picture = image;
    // Its own name and its key: a headless run without --refreshes ends at its key.
    ProcessLaunch bad;
    bad.argv = {program, "--bogus"};
    EXPECT_EQ(run(bad, 60).err, "hello: unknown option '--bogus' (see hello --help)\n");
    ProcessLaunch whole;
    whole.argv = {program, "--headless"};
    EXPECT_EQ(run(whole, 60).status, 0);
  }

  // The statics that going back in the inside view restores: the library's and hello's
  // (it has none that change), gathered where the checkpoints find them.
  const auto statics = statics_by_section(work / "build/hello");
  ASSERT_FALSE(statics.empty()) << "no statics of the library found in build/hello";
  for (const auto& [symbol, section] : statics)
    EXPECT_EQ(section.rfind(".tav_state_", 0), 0u) << symbol << " lies in " << section;

  // Built with pkg-config's flags it finds the window module where it is installed.
  expect_opens_its_windows(by_pkg_config);
  if (readme) {
    expect_opens_its_windows(work / "build/hello");
    // A video up to the key it presses at refresh 120: refreshes 0 to 120.
    ProcessLaunch video;
    video.argv = {work / "build/hello", "--headless", "--record", work / "hello.mp4"};
    const Result recorded = run(video, 120);
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    EXPECT_EQ(probe_video(work / "hello.mp4")["nb_read_frames"], "121");
  }

  // The page, where the installation has the library built for the browser: hello's
  // own module (its greeting among its data), linking HELLO.EXE beside it.
  const std::string page = work / "build/page";
  if (kWebKit) {
    for (const char* file : {"index.html", "tav.js", "tav.wasm", "tav.html"})
      EXPECT_TRUE(exists(page + "/" + file)) << file << "\n" << built.out;
    EXPECT_NE(read_file(page + "/tav.wasm").find("Hello, Mode X!"), std::string::npos);
    if (readme) expect_page_shows(page + "/tav.html", picture);
    if (kDosKit) {
      EXPECT_NE(read_file(page + "/index.html").find("href=\"HELLO.EXE\" download"),
                std::string::npos);
      EXPECT_EQ(read_file(page + "/HELLO.EXE"), read_file(work / "build/HELLO.EXE"));
    }
  } else {
    EXPECT_FALSE(exists(page)) << "made without the library built for the browser";
  }

  const std::string exe = work / "build/HELLO.EXE";
  if (!kDosKit) {
    EXPECT_FALSE(exists(exe)) << "made without the library built for DOS";
    return;
  }
  ASSERT_TRUE(exists(exe)) << built.out;
  EXPECT_EQ(read_file(exe).substr(0, 2), "MZ");
#ifdef TAV_INSTALL_TEST_DOSBOX
  if (readme) expect_runs_in_dosbox(exe, picture);
#endif
}

TEST(Readme, ShowsTheProjectOfOnesOwnThatTheTestsBuild) {
  const char* source = std::getenv("TAV_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const std::string readme = read_file(std::string(source) + "/README.md");
  for (const char* file : {"hello.cpp", "CMakeLists.txt", "main.cpp"}) {
    const std::string text = read_file(std::string(kHelloProject) + "/" + file);
    ASSERT_FALSE(text.empty()) << file;
    EXPECT_NE(readme.find("\n" + text + "```"), std::string::npos)
        << "the README shows " << file << " as it stands";
  }
}

TEST(Manual, ListsExactlyTheOptionsOfHelp) {
  const Result help = run_tav({"--help"});
  ASSERT_EQ(help.status, 0);
  const auto from_help = help_options(help.out);
  const auto from_man = man_options(read_file(kManPage));
  ASSERT_GE(from_help.size(), 10u) << "the help's option lines were not found:\n" << help.out;
  std::set<std::string> only_help, only_man;
  std::set_difference(from_help.begin(), from_help.end(), from_man.begin(), from_man.end(),
                      std::inserter(only_help, only_help.end()));
  std::set_difference(from_man.begin(), from_man.end(), from_help.begin(), from_help.end(),
                      std::inserter(only_man, only_man.end()));
  EXPECT_TRUE(only_help.empty()) << "in --help, not in the manual page: " << joined(only_help);
  EXPECT_TRUE(only_man.empty()) << "in the manual page, not in --help: " << joined(only_man);
}

TEST(Manual, HasItsSectionsInOrderAndRendersWithoutWarnings) {
  const std::vector<std::string> wanted = {"NAME",     "SYNOPSIS",    "DESCRIPTION", "OPTIONS",
                                           "KEYS",     "EXIT STATUS", "ENVIRONMENT", "FILES",
                                           "EXAMPLES", "SEE ALSO"};
  const std::string source = read_file(kManPage);
  EXPECT_EQ(section_titles(source), wanted);
  expect_renders(kManPage);

  // The window's own keys, which never reach the intro, each have an entry.
  const auto keys = man_section(source, "KEYS");
  std::set<std::string> tags;
  for (size_t i = 0; i + 1 < keys.size(); ++i)
    if (keys[i].rfind(".TP", 0) == 0) tags.insert(plain_roff(keys[i + 1]));
  for (const char* key : {"Alt+Enter", "Pause", "F11", "F12"})
    EXPECT_EQ(tags.count(key), 1u) << key << " in KEYS";
}

TEST(Desktop, EntryIsValidAndStartsTav) {
  ProcessLaunch launch;
  launch.argv = {"desktop-file-validate", kDesktopFile};
  const Result r = run(launch, 60);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out + r.err, "");
  const std::string entry = read_file(kDesktopFile);
  for (const char* line : {"\nExec=tav\n", "\nIcon=tav\n", "\nTerminal=false\n"})
    EXPECT_NE(entry.find(line), std::string::npos) << line;
}

TEST(Install, PutsTheProgramAndItsFilesUnderThePrefix) {
  TempDir prefix;
  ProcessLaunch install;
  install.argv = {"cmake", "--install", kBuildDir, "--prefix", prefix.path()};
  const Result r = run(install, 300);
  ASSERT_EQ(r.status, 0) << r.err;

  auto expected = expected_data_files("share", false);
  expected.push_back("bin/tav");
  expected.push_back(kWindowModule);
  for (const std::string& f : expected_dev_files(kLibDir, "include")) expected.push_back(f);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(files_under_as_expected(prefix.path()), expected);
  // The installed program finds its window module: what stops it is the display.
  ProcessLaunch window;
  window.argv = {prefix / "bin/tav"};
  window.env = {{"DISPLAY", ":4093"},
                {"WAYLAND_DISPLAY", std::nullopt},
                {"SDL_VIDEODRIVER", std::nullopt},
                {"XDG_RUNTIME_DIR", prefix.path()}};
  const Result opened = run(window, 60);
  EXPECT_EQ(opened.status, 1);
  EXPECT_NE(opened.err.find("no display to open a window on"), std::string::npos) << opened.err;
  expect_icons(prefix / "share/icons/hicolor");
  expect_page_links_the_exe(prefix / "share");

  ProcessLaunch version;
  version.argv = {prefix / "bin/tav", "--version"};
  EXPECT_EQ(run(version, 60).out, std::string("tav ") + kProjectVersion + "\n");
  // The page names where this installation put the web page.
  EXPECT_NE(read_file(prefix / "share/man/man1/tav.1").find(prefix / "share/tav/web"),
            std::string::npos);

  expect_own_project_runs(prefix.path(), false);
}

// A tree in which only the program and its window module were built, as `./dev run`
// leaves it: installing from it copies nothing and names what is missing, where it
// used to copy the program and stop at the icons.
TEST(Install, FromATreeBuiltOnlyInPartInstallsNothing) {
  TempDir tree, prefix;
  ProcessLaunch configure;
  configure.argv = {"cmake", "-S", kSourceDir, "-B", tree.path()};
  for (const char* off : {"-DTAV_BUILD_TESTS=OFF", "-DTAV_BUILD_BENCH=OFF"})
    configure.argv.push_back(off);
  const Result configured = run(configure, 300);
  ASSERT_EQ(configured.status, 0) << configured.err;
  std::vector<std::string> copied;
  for (const std::string built : {kTavProgram, kBuiltWindowModule}) {
    copied.push_back(tree / std::filesystem::relative(built, kBuildDir).string());
    std::filesystem::create_directories(std::filesystem::path(copied.back()).parent_path());
    std::filesystem::copy_file(built, copied.back());
  }

  ProcessLaunch install;
  install.argv = {"cmake", "--install", tree.path(), "--prefix", prefix / "usr"};
  const Result r = run(install, 300);
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("nothing installed"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("icons/256x256/apps/tav.png"), std::string::npos) << r.err;
  for (const std::string& there : copied)
    EXPECT_EQ(r.err.find(there + "\n"), std::string::npos) << there << " is said missing";
  EXPECT_FALSE(exists(prefix / "usr")) << "files were installed";
}

// The fields of a .deb's control file.
std::string deb_field(const std::string& deb, const std::string& field) {
  ProcessLaunch launch;
  launch.argv = {"dpkg-deb", "--field", deb, field};
  std::string v = run(launch, 60).out;
  while (!v.empty() && v.back() == '\n') v.pop_back();
  return v;
}

TEST(Package, IsCleanForLintianAndRunsFromWhereItIsUnpacked) {
  TempDir out;
  ProcessLaunch make;
  make.argv = {kMakeDeb, kBuildDir, out.path()};
  const Result made = run(make, 600);
  ASSERT_EQ(made.status, 0) << made.err;
  ASSERT_EQ(lines(made.out).size(), 2u) << made.out;
  const std::string deb = lines(made.out)[0], dev = lines(made.out)[1];
  ProcessLaunch arch;
  arch.argv = {"dpkg", "--print-architecture"};
  const std::string suffix = "_" + std::string(kProjectVersion) + "_" + lines(run(arch).out)[0];
  EXPECT_EQ(deb, out / ("tav" + suffix + ".deb"));
  EXPECT_EQ(dev, out / ("libtav-dev" + suffix + ".deb"));

  EXPECT_EQ(deb_field(deb, "Package"), "tav");
  EXPECT_EQ(deb_field(deb, "Version"), kProjectVersion);
  const std::string depends = deb_field(deb, "Depends");
  for (const char* library : {"libsdl2-2.0-0", "libpng16-16", "libc6"})
    EXPECT_NE(depends.find(library), std::string::npos) << depends;
  EXPECT_EQ(deb_field(deb, "Recommends"), "ffmpeg");
  EXPECT_NE(deb_field(deb, "Description").find("\n"), std::string::npos)
      << "a synopsis and a long description";

  EXPECT_EQ(deb_field(dev, "Package"), "libtav-dev");
  EXPECT_EQ(deb_field(dev, "Section"), "libdevel");
  EXPECT_EQ(deb_field(dev, "Depends").rfind("tav (= " + std::string(kProjectVersion) + ")", 0), 0u);
  // The README's way without CMake needs pkg-config, which a machine with only the
  // packages lacks.
  EXPECT_NE(deb_field(dev, "Recommends").find("pkgconf | pkg-config"), std::string::npos);

  for (const std::string& package : {deb, dev}) {
    ProcessLaunch lintian;
    lintian.argv = {"lintian", "--no-tag-display-limit", package};
    const Result l = run(lintian, 300);
    for (const std::string& line : lines(l.out)) EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
    EXPECT_EQ(l.status, 0) << l.err;
  }

  TempDir root;
  ProcessLaunch unpack;
  unpack.argv = {"dpkg-deb", "-x", deb, root.path()};
  ASSERT_EQ(run(unpack, 60).status, 0);
  auto expected = expected_data_files("usr/share", true);
  expected.push_back("usr/bin/tav");
  expected.push_back(std::string("usr/") + kWindowModule);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(files_under(root.path()), expected);
  expect_icons(root / "usr/share/icons/hicolor");
  expect_page_links_the_exe(root / "usr/share");
  EXPECT_NE(read_file(root / "usr/share/doc/tav/copyright").find("The MIT licence"),
            std::string::npos);

  TempDir frames;
  ProcessLaunch play;
  play.argv = {root / "usr/bin/tav", "--headless", "--refreshes", "10", "--record", frames / "run"};
  const Result played = run(play, 120);
  ASSERT_EQ(played.status, 0) << played.err;
  const auto reference = intro_refreshes(10);
  const auto names = list_dir(frames / "run");
  ASSERT_EQ(names.size(), reference.size());
  for (size_t i = 0; i < names.size(); ++i) {
    Image image;
    std::string error;
    ASSERT_TRUE(read_png(frames / ("run/" + names[i]), image, error)) << error;
    EXPECT_EQ(image.width, reference[i].width);
    EXPECT_EQ(image.height, reference[i].height);
    EXPECT_TRUE(image.rgb == reference[i].rgb) << "refresh " << i;
  }

  expect_renders(root / "usr/share/man/man1/tav.1.gz");
  ProcessLaunch page;
  page.argv = {"zcat", root / "usr/share/man/man1/tav.1.gz"};
  EXPECT_NE(run(page, 60).out.find("/usr/share/tav/web"), std::string::npos)
      << "the page names the package's paths";

  // The development package beside the player's, as installing both would put them.
  TempDir both;
  for (const std::string& package : {deb, dev}) {
    ProcessLaunch unpack_one;
    unpack_one.argv = {"dpkg-deb", "-x", package, both.path()};
    ASSERT_EQ(run(unpack_one, 60).status, 0);
  }
  TempDir dev_only;
  ProcessLaunch unpack_dev;
  unpack_dev.argv = {"dpkg-deb", "-x", dev, dev_only.path()};
  ASSERT_EQ(run(unpack_dev, 60).status, 0);
  auto dev_files = expected_dev_files(std::string("usr/") + kLibDir, "usr/include");
  dev_files.insert(dev_files.end(),
                   {"usr/share/doc/libtav-dev/changelog.gz", "usr/share/doc/libtav-dev/copyright"});
  if (kWebKit) dev_files.push_back("usr/share/lintian/overrides/libtav-dev");
  std::sort(dev_files.begin(), dev_files.end());
  EXPECT_EQ(files_under_as_expected(dev_only.path()), dev_files);
  expect_own_project_runs(both / "usr", true);
}

}  // namespace
}  // namespace host_test
