// The program's side of the window boundary: finds the module beside the program,
// where it is installed or where the program was linked to find it, loads it and asks
// it for a window.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/window/window.hpp"
#include "platform/host/window/window_install.hpp"
#include "platform/host/window/window_module.hpp"

namespace platform::host {

namespace {

// The running program's file, whatever name or link it was started by.
std::string program_file() {
  // readlink neither ends its result with a NUL nor reports truncation, so a result that fills the
  // whole buffer counts as a failure. The caller sees an empty string for every failure.
  std::vector<char> path(4096);
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || static_cast<size_t>(n) >= path.size()) return {};
  return std::string(path.data(), static_cast<size_t>(n));
}

// Returns the module's entry point, kept in a static after the first success. A failure throws and
// leaves the static null, so a later call searches again from the start.
OpenWindowEntry load_entry() {
  static OpenWindowEntry entry = nullptr;
  if (entry != nullptr) return entry;
  const std::string exe = program_file();
  const size_t slash = exe.rfind('/');
  if (slash == std::string::npos)
    throw WindowError("cannot find the window module: /proc/self/exe is unreadable");
  const std::string dir = exe.substr(0, slash);
  std::vector<std::string> dirs = {dir, dir + "/" + kWindowModuleDir};
  for (std::string& linked : linked_run_path(exe, dir)) dirs.push_back(std::move(linked));
  std::string looked;
  for (const std::string& in : dirs) {
    looked += (looked.empty() ? "" : ", ") + in;
    const std::string path = in + "/" + kWindowModuleFile;
    // Only an absent file sends the search on to the next directory. One that exists but cannot be
    // loaded ends it with dlerror's reason, which would otherwise be lost behind "not installed".
    if (access(path.c_str(), F_OK) != 0) continue;
    // RTLD_NOW makes an unresolved function fail here, where it can be reported, and not at its
    // first call with the window already open.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      const char* why = dlerror();
      throw WindowError("cannot load the window module (" +
                        std::string(why != nullptr ? why : path) +
                        "); use --headless to run without a window");
    }
    // The module stays loaded to the end: the window's code runs until exit.
    entry = reinterpret_cast<OpenWindowEntry>(dlsym(module, kOpenWindowEntry));
    if (entry == nullptr)
      throw WindowError("the window module " + path + " has no " + kOpenWindowEntry +
                        "; use --headless to run without a window");
    return entry;
  }
  throw WindowError("the window module " + std::string(kWindowModuleFile) +
                    " is not installed (looked in " + looked +
                    "); use --headless to run without a window");
}

}  // namespace

// Walks the ELF file from its header to the program headers, the dynamic section and then the
// string table. A failed read or a missing piece gives an empty list, so the caller merely has
// fewer places to look.
std::vector<std::string> linked_run_path(const std::string& exe, const std::string& dir) {
  std::ifstream file(exe, std::ios::binary);
  const auto read_at = [&file](uint64_t offset, void* to, size_t size) {
    file.seekg(static_cast<std::streamoff>(offset));
    return static_cast<bool>(file.read(static_cast<char*>(to), static_cast<std::streamsize>(size)));
  };
  ElfW(Ehdr) header;
  // The ElfW structures have this process's word size, so the file's class and program header size
  // must match before its bytes are read into them.
  if (!read_at(0, &header, sizeof header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) ||
      header.e_phentsize != sizeof(ElfW(Phdr)))
    return {};
  std::vector<ElfW(Phdr)> segments(header.e_phnum);
  if (!read_at(header.e_phoff, segments.data(), segments.size() * sizeof(ElfW(Phdr)))) return {};
  std::vector<ElfW(Dyn)> dynamic;
  for (const ElfW(Phdr) & s : segments)
    if (s.p_type == PT_DYNAMIC) {
      dynamic.resize(s.p_filesz / sizeof(ElfW(Dyn)));
      if (!read_at(s.p_offset, dynamic.data(), dynamic.size() * sizeof(ElfW(Dyn)))) return {};
    }
  // The tags may come in any order, so they are gathered first and combined after the loop.
  std::optional<uint64_t> strings, strings_size, runpath, rpath;
  for (const ElfW(Dyn) & d : dynamic) {
    if (d.d_tag == DT_NULL) break;
    if (d.d_tag == DT_STRTAB) strings = d.d_un.d_ptr;
    if (d.d_tag == DT_STRSZ) strings_size = d.d_un.d_val;
    if (d.d_tag == DT_RUNPATH) runpath = d.d_un.d_val;
    if (d.d_tag == DT_RPATH) rpath = d.d_un.d_val;
  }
  // As the dynamic linker does, a DT_RUNPATH hides a DT_RPATH.
  const std::optional<uint64_t> at = runpath ? runpath : rpath;
  if (!strings || !strings_size || !at || *at >= *strings_size) return {};
  // DT_STRTAB is a virtual address, but reading needs a file offset; the loaded segment that
  // contains it gives the conversion. With p_vaddr 0x1000 and p_offset 0x400, a table at 0x1234
  // lies at 0x634 in the file.
  std::optional<uint64_t> table;
  for (const ElfW(Phdr) & s : segments)
    if (s.p_type == PT_LOAD && *strings >= s.p_vaddr && *strings < s.p_vaddr + s.p_filesz)
      table = *strings - s.p_vaddr + s.p_offset;
  if (!table) return {};
  // The string's length is not recorded, so the rest of the table is read and then cut at the
  // first NUL.
  std::string text(*strings_size - *at, '\0');
  if (!read_at(*table + *at, text.data(), text.size())) return {};
  text.resize(std::strlen(text.c_str()));

  // Stepping over the inserted directory keeps a pass from expanding text it has just put in. An
  // empty directory still makes progress, since the token itself is gone.
  const auto with_origin = [](std::string entry, const std::string& origin_dir) {
    for (const std::string origin : {"${ORIGIN}", "$ORIGIN"})
      for (size_t o = 0; (o = entry.find(origin, o)) != std::string::npos; o += origin_dir.size())
        entry.replace(o, origin.size(), origin_dir);
    return entry;
  };
  std::vector<std::string> dirs;
  size_t start = 0;
  for (;;) {
    const size_t colon = text.find(':', start);
    // The last entry has no colon after it, and npos as the length takes all that remains. With
    // `dir` /usr/bin, "$ORIGIN/../lib:/opt/x" gives /usr/bin/../lib and /opt/x.
    const std::string entry =
        text.substr(start, colon == std::string::npos ? colon : colon - start);
    const std::string path = with_origin(entry, dir);
    // The search for a leftover '$' uses an expansion with an empty directory, so that a '$' in
    // the program's own path does not rule out a good entry. Empty entries fail the first test.
    if (path.starts_with('/') && with_origin(entry, "").find('$') == std::string::npos)
      dirs.push_back(path);
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return dirs;
}

std::unique_ptr<Display> open_window(const Options& options) {
  std::string error;
  // Owns the window from the moment the module hands it over; a null is turned back into an
  // exception on this side of the boundary.
  std::unique_ptr<Display> window(load_entry()(options, error));
  if (!window) throw WindowError(error);
  return window;
}

}  // namespace platform::host
