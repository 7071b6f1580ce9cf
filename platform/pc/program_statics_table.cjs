// The program's statics for the browser build, where the linker takes no script to
// gather them into sections of their own: this reads the units' archives of WebAssembly
// objects, finds every writable static whose mangled name falls in one of the
// namespaces given (a variable of its own, a function's static, its guard), and writes
// a table of them, each addressed by its symbol name and sized by the object's symbol
// table (program_statics.hpp).
//
// A static with internal linkage cannot be named from the table's object, so the
// archives are changed in place to make such a symbol global but hidden: its object
// keeps the code and data the compiler made, only the linker may now resolve the
// name from another object, and two of the same name would stop the link rather than
// pass unnoticed. Only the flag's bits change, never a byte's place, so the archives'
// indexes stay valid.
//
//   node program_statics_table.cjs OUTPUT.cpp NAMESPACES ARCHIVE...
// NAMESPACES: the namespaces separated by commas. OUTPUT - writes no table: a library's
// build makes its own statics global so, before it is installed where a program's
// build cannot change it.
'use strict';

const fs = require('node:fs');

const [output, spaces, ...archives] = process.argv.slice(2);
if (!output || !spaces || archives.length === 0) {
  console.error('usage: program_statics_table.cjs OUTPUT NAMESPACES ARCHIVE...');
  process.exit(2);
}

const prefixes = spaces.split(',').filter(Boolean).flatMap(
    s => [`_ZN${s.length}${s}`, `_ZZN${s.length}${s}`, `_ZGVZN${s.length}${s}`]);

// Symbol flags and kinds of the objects' linking section.
const kLinkingSymbolTable = 8;
const kLinkingSegmentInfo = 5;
const kSymbolData = 1;
const kSymbolSection = 3;
const kBindingLocal = 0x2;
const kVisibilityHidden = 0x4;
const kUndefined = 0x10;
const kExplicitName = 0x40;

class Reader {
  constructor(bytes, at, end) {
    this.bytes = bytes;
    this.at = at;
    this.end = end;
  }
  u8() {
    if (this.at >= this.end) throw new Error('truncated object');
    return this.bytes[this.at++];
  }
  uleb() {
    let value = 0;
    let shift = 0;
    for (;;) {
      const b = this.u8();
      value += (b & 0x7f) * 2 ** shift;
      if ((b & 0x80) === 0) return value;
      shift += 7;
    }
  }
  string() {
    const n = this.uleb();
    const s = this.bytes.toString('latin1', this.at, this.at + n);
    this.at += n;
    return s;
  }
}

const writable = segment => /^\.(data|bss)(\.|$)/.test(segment);

// The statics of one object into `found`, and the places of the flags to make global.
function scanObject(bytes, start, end, found, patches, where) {
  const r = new Reader(bytes, start + 8, end);
  while (r.at < end) {
    const id = r.u8();
    const size = r.uleb();
    const sectionEnd = r.at + size;
    if (id === 0 && new Reader(bytes, r.at, sectionEnd).string() === 'linking') {
      const s = new Reader(bytes, r.at, sectionEnd);
      s.string();
      s.uleb();  // version
      const segments = [];
      const symbols = [];
      while (s.at < sectionEnd) {
        const type = s.u8();
        const length = s.uleb();
        const subEnd = s.at + length;
        if (type === kLinkingSegmentInfo) {
          const count = s.uleb();
          for (let i = 0; i < count; ++i) {
            segments.push(s.string());
            s.uleb();
            s.uleb();
          }
        } else if (type === kLinkingSymbolTable) {
          const count = s.uleb();
          for (let i = 0; i < count; ++i) {
            const kind = s.u8();
            const flagsAt = s.at;
            const flags = s.uleb();
            if (kind === kSymbolData) {
              const name = s.string();
              if (flags & kUndefined) continue;
              const segment = s.uleb();
              s.uleb();  // offset
              const bytesOf = s.uleb();
              symbols.push({ name, flags, flagsAt, segment, size: bytesOf });
            } else if (kind === kSymbolSection) {
              s.uleb();
            } else {
              s.uleb();
              if (!(flags & kUndefined) || (flags & kExplicitName)) s.string();
            }
          }
        }
        s.at = subEnd;
      }
      for (const sym of symbols) {
        if (!prefixes.some(p => sym.name.startsWith(p)) || !writable(segments[sym.segment] ?? ''))
          continue;
        if (sym.flags & kBindingLocal) {
          // The low bits of the flags' first byte, whatever its encoding's length.
          patches.push([sym.flagsAt, (bytes[sym.flagsAt] & ~kBindingLocal) | kVisibilityHidden]);
        }
        if (found.has(sym.name))
          throw new Error(`${where}: ${sym.name} is defined twice among the program's statics`);
        if (sym.size > 0) found.set(sym.name, sym.size);
      }
    }
    r.at = sectionEnd;
  }
}

// The members of a Unix archive, as emar writes them. The flags are changed byte by
// byte where they lie, so that a link reading the archive meanwhile (another program's
// page built at the same time) never finds it cut short.
function scanArchive(file, found) {
  const bytes = fs.readFileSync(file);
  if (bytes.toString('latin1', 0, 8) !== '!<arch>\n') throw new Error(`${file}: not an archive`);
  const patches = [];
  for (let at = 8; at + 60 <= bytes.length;) {
    const name = bytes.toString('latin1', at, at + 16).trim();
    const size = Number(bytes.toString('latin1', at + 48, at + 58).trim());
    const data = at + 60;
    if (size >= 8 && bytes.readUInt32LE(data) === 0x6d736100)
      scanObject(bytes, data, data + size, found, patches, `${file}(${name})`);
    at = data + size + (size & 1);
  }
  if (patches.length === 0) return;
  const fd = fs.openSync(file, 'r+');
  for (const [at, value] of patches) fs.writeSync(fd, Buffer.from([value]), 0, 1, at);
  fs.closeSync(fd);
}

try {
  const found = new Map();
  for (const a of archives) scanArchive(a, found);
  if (output === '-') process.exit(0);
  const names = [...found.keys()].sort();
  // Self-contained, as a program of one's own builds it against the installed library,
  // which has no header for it: program_statics_web.cpp declares the same.
  const lines = [
    '// Generated by program_statics_table.cjs from the units\' archives.',
    '#include <cstddef>',
    '',
    'extern "C" {',
    ...names.map((n, i) =>
        `extern unsigned char tav_static_${i}[] __asm__("${n}") __attribute__((weak));`),
    '',
    'struct TavStaticsEntry {',
    '  unsigned char* begin;',
    '  std::size_t size;',
    '};',
    'extern const TavStaticsEntry tav_program_statics[];',
    'const TavStaticsEntry tav_program_statics[] = {',
    ...names.map((n, i) => `    {tav_static_${i}, ${found.get(n)}},`),
    '    {nullptr, 0}};',
    '}',
    '',
  ];
  // Written after the archives, so that it is newer than they are.
  fs.writeFileSync(output, lines.join('\n'));
} catch (e) {
  console.error(`program_statics_table: ${e.message}`);
  process.exit(1);
}
