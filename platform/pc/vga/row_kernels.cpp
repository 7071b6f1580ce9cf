#include "platform/pc/vga/row_kernels.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define TAV_X86 1
#endif
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace platform::pc {

namespace {

using Planes = std::array<const uint8_t*, 4>;

// ---- The plain forms ----

void interleave_plain(const Planes& planes, uint32_t base, int columns, uint8_t* dst) {
  const uint8_t* p0 = planes[0] + base;
  const uint8_t* p1 = planes[1] + base;
  const uint8_t* p2 = planes[2] + base;
  const uint8_t* p3 = planes[3] + base;
  int c = 0;
#if defined(__SSE2__)
  // Every x86-64 has these: byte pairs, then pairs of pairs.
  for (; c + 16 <= columns; c += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p0 + c));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p1 + c));
    const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p2 + c));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p3 + c));
    const __m128i ab_lo = _mm_unpacklo_epi8(a, b), ab_hi = _mm_unpackhi_epi8(a, b);
    const __m128i ed_lo = _mm_unpacklo_epi8(e, d), ed_hi = _mm_unpackhi_epi8(e, d);
    __m128i* out = reinterpret_cast<__m128i*>(dst + 4 * c);
    _mm_storeu_si128(out, _mm_unpacklo_epi16(ab_lo, ed_lo));
    _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(ab_lo, ed_lo));
    _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(ab_hi, ed_hi));
    _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(ab_hi, ed_hi));
  }
#elif defined(__wasm_simd128__)
  // The same pairing with WebAssembly's shuffles.
  for (; c + 16 <= columns; c += 16) {
    const v128_t a = wasm_v128_load(p0 + c), b = wasm_v128_load(p1 + c);
    const v128_t e = wasm_v128_load(p2 + c), d = wasm_v128_load(p3 + c);
    const v128_t ab_lo =
        wasm_i8x16_shuffle(a, b, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    const v128_t ab_hi =
        wasm_i8x16_shuffle(a, b, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    const v128_t ed_lo =
        wasm_i8x16_shuffle(e, d, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    const v128_t ed_hi =
        wasm_i8x16_shuffle(e, d, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    uint8_t* out = dst + 4 * c;
    wasm_v128_store(out, wasm_i16x8_shuffle(ab_lo, ed_lo, 0, 8, 1, 9, 2, 10, 3, 11));
    wasm_v128_store(out + 16, wasm_i16x8_shuffle(ab_lo, ed_lo, 4, 12, 5, 13, 6, 14, 7, 15));
    wasm_v128_store(out + 32, wasm_i16x8_shuffle(ab_hi, ed_hi, 0, 8, 1, 9, 2, 10, 3, 11));
    wasm_v128_store(out + 48, wasm_i16x8_shuffle(ab_hi, ed_hi, 4, 12, 5, 13, 6, 14, 7, 15));
  }
#endif
  for (; c < columns; ++c) {
    dst[4 * c] = p0[c];
    dst[4 * c + 1] = p1[c];
    dst[4 * c + 2] = p2[c];
    dst[4 * c + 3] = p3[c];
  }
}

int build_plain(ColourTable& t, const std::array<uint8_t, 768>& dac,
                const std::array<uint8_t, 256>& index, std::array<uint8_t, 256>& recoloured) {
  int changed = 0;
  for (size_t v = 0; v < 256; ++v) {
    const bool now = t.show(static_cast<int>(v), &dac[index[v] * 3u]);
    recoloured[v] = now ? 0xFF : 0;
    changed += now;
  }
  return changed;
}

// The last `count` pixels one by one, three bytes each.
void convert_bytewise(const ColourTable& t, const uint8_t* values, int count, uint8_t* dst) {
  for (int i = 0; i < count; ++i, dst += 3) {
    const uint32_t c = t.rgb[values[i]];
    dst[0] = static_cast<uint8_t>(c);
    dst[1] = static_cast<uint8_t>(c >> 8);
    dst[2] = static_cast<uint8_t>(c >> 16);
  }
}

// Each colour goes out as a 4-byte store whose spare byte the next pixel overwrites;
// the last pixel is stored as three bytes, so nothing past the row is touched.
void convert_plain(const ColourTable& t, const uint8_t* values, int count, uint8_t* dst) {
  if (count <= 0) return;
  int i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 8 < count; i += 8) {
      uint64_t eight;
      std::memcpy(&eight, values + i, 8);
      // Runs of one colour (black, bars, rule lines) are common: eight pixels at once.
      if (eight == (eight & 0xFF) * 0x0101010101010101u) {
        // R G B R G B R G | B R G B R G B R | G B R G B R G B, stored one word at a
        // time: put together in a buffer first, they would be read back as one 16-byte
        // load that no store can forward to.
        const uint64_t c = t.rgb[eight & 0xFF];
        const uint64_t w0 = c | (c << 24) | (c << 48);
        const uint64_t w1 = (c >> 16) | (c << 8) | (c << 32) | (c << 56);
        const uint64_t w2 = (c >> 8) | (c << 16) | (c << 40);
        std::memcpy(dst, &w0, 8);
        std::memcpy(dst + 8, &w1, 8);
        std::memcpy(dst + 16, &w2, 8);
      } else {
        for (int k = 0; k < 8; ++k) std::memcpy(dst + 3 * k, &t.rgb[(eight >> (8 * k)) & 0xFF], 4);
      }
      dst += 24;
    }
    for (; i + 1 < count; ++i, dst += 3) std::memcpy(dst, &t.rgb[values[i]], 4);
  }
  convert_bytewise(t, values + i, count - i, dst);
}

// Values compared and converted in stretches of this many columns (64 values): what
// the vector form takes in one register.
constexpr int kStretchColumns = 16;

bool any_recoloured(const std::array<uint8_t, 256>& recoloured, const uint8_t* values, int count) {
  uint8_t any = 0;
  for (int i = 0; i < count; ++i) any |= recoloured[values[i]];
  return any != 0;
}

// Columns `from` to `columns` of one row, a stretch at a time.
void redo_row_plain(const ColourTable& t, const Planes& planes, uint32_t base, int from,
                    int columns, uint8_t* shown, uint8_t* rgb, Redo redo,
                    const std::array<uint8_t, 256>& recoloured) {
  for (int c = from; c < columns; c += kStretchColumns) {
    const int n = std::min(kStretchColumns, columns - c);
    uint8_t* values = shown + 4 * c;
    if (redo == Redo::all) {
      interleave_plain(planes, base + static_cast<uint32_t>(c), n, values);
    } else {
      uint8_t fresh[4 * kStretchColumns];
      interleave_plain(planes, base + static_cast<uint32_t>(c), n, fresh);
      const size_t bytes = 4 * static_cast<size_t>(n);
      if (std::memcmp(fresh, values, bytes) == 0 &&
          (redo == Redo::changed_values || !any_recoloured(recoloured, fresh, 4 * n)))
        continue;
      std::memcpy(values, fresh, bytes);
    }
    convert_plain(t, values, 4 * n, rgb + 12 * c);
  }
}

// Looking up whether a value changed colour costs as much as converting it.
void recolour_plain(const ColourTable& t, const uint8_t* values, int count, uint8_t* dst,
                    const std::array<uint8_t, 256>&) {
  convert_plain(t, values, count, dst);
}

void compose_plain(const ColourTable& t, const Planes& planes, const StraightRows& rows, Redo redo,
                   const std::array<uint8_t, 256>& recoloured) {
  // Looking up whether a value changed colour costs as much as converting it.
  if (redo == Redo::changed_values_or_colours) redo = Redo::all;
  const size_t stride = 4 * static_cast<size_t>(rows.columns);
  for (int r = 0; r < rows.rows; ++r) {
    const uint32_t base = rows.base + static_cast<uint32_t>(r) * rows.pitch;
    uint8_t* shown = rows.shown + static_cast<size_t>(r) * stride;
    uint8_t* rgb = rows.rgb + static_cast<size_t>(r) * stride * 3;
    if (redo == Redo::all) {
      // A whole row at once: the conversion's runs of one colour may span stretches.
      interleave_plain(planes, base, rows.columns, shown);
      convert_plain(t, shown, 4 * rows.columns, rgb);
    } else {
      redo_row_plain(t, planes, base, 0, rows.columns, shown, rgb, redo, recoloured);
    }
  }
}

constexpr RowKernels kPlain = {"plain",       interleave_plain, build_plain,
                               convert_plain, recolour_plain,   compose_plain};

#if defined(TAV_X86)

// ---- AVX-512 VBMI: 64 pixels a step, all in registers ----

// Output byte j of the k-th 64 bytes of a 192-byte group is channel q % 3 of pixel q / 3,
// q = 64k + j. Red and green come from a two-source permute (bit 6 picks green), blue
// is merged over them by a masked one.
struct PackIndex {
  std::array<std::array<uint8_t, 64>, 3> red_green{};
  std::array<std::array<uint8_t, 64>, 3> blue{};
  std::array<uint64_t, 3> blue_mask{};
};
constexpr PackIndex pack_index() {
  PackIndex p;
  for (size_t k = 0; k < 3; ++k)
    for (size_t j = 0; j < 64; ++j) {
      const size_t q = 64 * k + j, pixel = q / 3, channel = q % 3;
      if (channel == 2) {
        p.blue[k][j] = static_cast<uint8_t>(pixel);
        p.blue_mask[k] |= uint64_t{1} << j;
      } else {
        p.red_green[k][j] = static_cast<uint8_t>(pixel + (channel == 1 ? 64 : 0));
      }
    }
  return p;
}
constexpr PackIndex kPack = pack_index();

// The same for values as plane_columns() leaves them: value 4c + p in byte 16p + c.
constexpr PackIndex by_plane(PackIndex p) {
  const auto byte = [](uint8_t i) {
    const unsigned value = i & 63u;
    return static_cast<uint8_t>((i & 64u) | (16u * (value % 4) + value / 4));
  };
  for (auto& k : p.red_green)
    for (uint8_t& i : k) i = byte(i);
  for (auto& k : p.blue)
    for (uint8_t& i : k) i = byte(i);
  return p;
}
constexpr PackIndex kPackByPlane = by_plane(kPack);

// Pixel value 4c + p is byte c of plane p. 64 columns at a time: planes 0 and 1 (2
// and 3) paired byte by byte, then those pairs paired word by word; 16 columns at a
// time, one permute of the four planes' 16 bytes.
struct InterleaveIndex {
  std::array<uint8_t, 64> bytes_low{}, bytes_high{};  // columns 0-31, 32-63
  std::array<uint16_t, 32> words_low{}, words_high{};
  std::array<uint8_t, 64> sixteen{};
};
constexpr InterleaveIndex interleave_index() {
  InterleaveIndex x;
  for (size_t j = 0; j < 64; ++j) {
    const size_t second = (j & 1) ? 64 : 0;
    x.bytes_low[j] = static_cast<uint8_t>(j / 2 + second);
    x.bytes_high[j] = static_cast<uint8_t>(32 + j / 2 + second);
    x.sixteen[j] = static_cast<uint8_t>((j % 4) * 16 + j / 4);
  }
  for (size_t j = 0; j < 32; ++j) {
    const size_t second = (j & 1) ? 32 : 0;
    x.words_low[j] = static_cast<uint16_t>(j / 2 + second);
    x.words_high[j] = static_cast<uint16_t>(16 + j / 2 + second);
  }
  return x;
}
constexpr InterleaveIndex kInterleave = interleave_index();

#define TAV_VBMI gnu::target("avx512f,avx512bw,avx512vbmi")

// 16 columns of the four planes at `at`, plane by plane: value 4c + p in byte 16p + c.
// Put together in pairs, so that a pixel waits for two inserts rather than three.
[[TAV_VBMI]] inline __m512i plane_columns(const Planes& planes, uint32_t at) {
  const auto* p = reinterpret_cast<const __m128i*>(planes[0] + at);
  const auto* q = reinterpret_cast<const __m128i*>(planes[1] + at);
  const auto* r = reinterpret_cast<const __m128i*>(planes[2] + at);
  const auto* s = reinterpret_cast<const __m128i*>(planes[3] + at);
  const __m256i low =
      _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(p)), _mm_loadu_si128(q), 1);
  const __m256i high =
      _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(r)), _mm_loadu_si128(s), 1);
  // Zero-masked, as in_order(), for the same warning.
  return _mm512_maskz_inserti64x4(__mmask8{0xFF}, _mm512_castsi256_si512(low), high, 1);
}

// The same 64 pixel values in order.
[[TAV_VBMI]] inline __m512i in_order(__m512i by_plane, __m512i idx) {
  // The zero-masked form: GCC's plain one starts from an undefined register, which its
  // own uninitialised-use warning then trips over.
  return _mm512_maskz_permutexvar_epi8(~__mmask64{0}, idx, by_plane);
}

// The permutes of 64 columns: 256 pixel values in four registers.
struct Pairing {
  __m512i bytes_low, bytes_high, words_low, words_high;

  [[TAV_VBMI]] Pairing()
      : bytes_low(_mm512_loadu_si512(kInterleave.bytes_low.data())),
        bytes_high(_mm512_loadu_si512(kInterleave.bytes_high.data())),
        words_low(_mm512_loadu_si512(kInterleave.words_low.data())),
        words_high(_mm512_loadu_si512(kInterleave.words_high.data())) {}

  [[TAV_VBMI]] void sixty_four_columns(const Planes& planes, uint32_t at, __m512i v[4]) const {
    const __m512i p0 = _mm512_loadu_si512(planes[0] + at), p1 = _mm512_loadu_si512(planes[1] + at);
    const __m512i p2 = _mm512_loadu_si512(planes[2] + at), p3 = _mm512_loadu_si512(planes[3] + at);
    const __m512i a_low = _mm512_permutex2var_epi8(p0, bytes_low, p1);
    const __m512i a_high = _mm512_permutex2var_epi8(p0, bytes_high, p1);
    const __m512i b_low = _mm512_permutex2var_epi8(p2, bytes_low, p3);
    const __m512i b_high = _mm512_permutex2var_epi8(p2, bytes_high, p3);
    v[0] = _mm512_permutex2var_epi16(a_low, words_low, b_low);
    v[1] = _mm512_permutex2var_epi16(a_low, words_high, b_low);
    v[2] = _mm512_permutex2var_epi16(a_high, words_low, b_high);
    v[3] = _mm512_permutex2var_epi16(a_high, words_high, b_high);
  }
};

[[TAV_VBMI]] void interleave_vbmi(const Planes& planes, uint32_t base, int columns, uint8_t* dst) {
  const Pairing pairing;
  int c = 0;
  for (; c + 64 <= columns; c += 64) {
    __m512i v[4];
    pairing.sixty_four_columns(planes, base + static_cast<uint32_t>(c), v);
    for (size_t k = 0; k < 4; ++k) _mm512_storeu_si512(dst + 4 * c + 64 * k, v[k]);
  }
  const __m512i idx = _mm512_loadu_si512(kInterleave.sixteen.data());
  for (; c + 16 <= columns; c += 16)
    _mm512_storeu_si512(dst + 4 * c,
                        in_order(plane_columns(planes, base + static_cast<uint32_t>(c)), idx));
  if (c < columns) {
    const Planes rest = {planes[0] + c, planes[1] + c, planes[2] + c, planes[3] + c};
    interleave_plain(rest, base, columns - c, dst + 4 * c);
  }
}

// A 256-byte table in four registers: the two-source permutes look up the low and the
// high 128 entries by bits 0-6, bit 7 picks between them.
struct Channel {
  __m512i q0, q1, q2, q3;
};

[[TAV_VBMI]] inline Channel channel(const std::array<uint8_t, 256>& c) {
  return Channel{_mm512_loadu_si512(c.data()), _mm512_loadu_si512(c.data() + 64),
                 _mm512_loadu_si512(c.data() + 128), _mm512_loadu_si512(c.data() + 192)};
}

[[TAV_VBMI]] inline __m512i look_up(const Channel& t, __m512i v, __mmask64 high) {
  return _mm512_mask_blend_epi8(high, _mm512_permutex2var_epi8(t.q0, v, t.q1),
                                _mm512_permutex2var_epi8(t.q2, v, t.q3));
}

// The permutes that build the colour table. The DAC's R, G, B of 64 entries in three
// registers: channel c of entry j is byte 3j + c, taken from the first two by a
// two-source permute (bits 0-6 of the index) or, past byte 127, from the third (bits
// 0-5). The 32-bit colours of 16 values from their bytes in the channel registers.
struct TableIndex {
  std::array<std::array<uint8_t, 64>, 3> channel{};
  std::array<uint64_t, 3> third{};  // the bytes taken from the third register
  std::array<uint8_t, 64> red_green{}, blue{};
};
constexpr TableIndex table_index() {
  TableIndex x;
  for (size_t c = 0; c < 3; ++c)
    for (size_t j = 0; j < 64; ++j) {
      const size_t at = 3 * j + c;
      x.channel[c][j] = static_cast<uint8_t>(at & 127);
      if (at >= 128) x.third[c] |= uint64_t{1} << j;
    }
  for (size_t i = 0; i < 16; ++i) {
    x.red_green[4 * i] = static_cast<uint8_t>(i);
    x.red_green[4 * i + 1] = static_cast<uint8_t>(64 + i);
    x.blue[4 * i + 2] = static_cast<uint8_t>(i);
  }
  return x;
}
constexpr TableIndex kTable = table_index();

[[TAV_VBMI]] int build_vbmi(ColourTable& t, const std::array<uint8_t, 768>& dac,
                            const std::array<uint8_t, 256>& index,
                            std::array<uint8_t, 256>& recoloured) {
  // The 6-bit levels stretched over 8 bits, in 16-bit lanes: (v << 2) | (v >> 4) for
  // each byte, the bits that cross into the other byte masked off.
  const __m512i top_six = _mm512_set1_epi8(static_cast<char>(0xFC));
  const __m512i low_four = _mm512_set1_epi8(0x0F);
  __m512i level[12];
  for (size_t i = 0; i < 12; ++i) {
    const __m512i d = _mm512_loadu_si512(dac.data() + 64 * i);
    level[i] = _mm512_or_si512(_mm512_and_si512(_mm512_slli_epi16(d, 2), top_six),
                               _mm512_and_si512(_mm512_srli_epi16(d, 4), low_four));
  }
  // Each channel of the 256 entries, as a table to look values' entries up in.
  Channel entry[3];
  for (size_t c = 0; c < 3; ++c) {
    const __m512i idx = _mm512_loadu_si512(kTable.channel[c].data());
    __m512i part[4];
    for (size_t b = 0; b < 4; ++b)
      part[b] = _mm512_mask_permutexvar_epi8(
          _mm512_permutex2var_epi8(level[3 * b], idx, level[3 * b + 1]), kTable.third[c], idx,
          level[3 * b + 2]);
    entry[c] = Channel{part[0], part[1], part[2], part[3]};
  }
  const std::array<uint8_t*, 3> out = {t.red.data(), t.green.data(), t.blue.data()};
  const __m512i red_green = _mm512_loadu_si512(kTable.red_green.data());
  const __m512i blue = _mm512_loadu_si512(kTable.blue.data());
  constexpr __mmask64 kRedGreen = 0x3333333333333333u, kBlue = 0x4444444444444444u;
  int changed = 0;
  for (size_t b = 0; b < 4; ++b) {
    const __m512i v = _mm512_loadu_si512(index.data() + 64 * b);
    const __mmask64 high = _mm512_movepi8_mask(v);
    __m512i now[3];
    __mmask64 differ = 0;
    for (size_t c = 0; c < 3; ++c) {
      now[c] = look_up(entry[c], v, high);
      differ |= _mm512_cmpneq_epi8_mask(now[c], _mm512_loadu_si512(out[c] + 64 * b));
      _mm512_storeu_si512(out[c] + 64 * b, now[c]);
    }
    _mm512_storeu_si512(recoloured.data() + 64 * b, _mm512_movm_epi8(differ));
    changed += std::popcount(differ);
    for (int q = 0; q < 4; ++q) {
      const __m512i step = _mm512_set1_epi8(static_cast<char>(16 * q));
      const __m512i rg = _mm512_maskz_permutex2var_epi8(kRedGreen, now[0],
                                                        _mm512_add_epi8(red_green, step), now[1]);
      _mm512_storeu_si512(
          t.rgb.data() + 64 * b + 16 * static_cast<size_t>(q),
          _mm512_mask_permutexvar_epi8(rg, kBlue, _mm512_add_epi8(blue, step), now[2]));
    }
  }
  return changed;
}

// The registers a conversion keeps: the three channels' tables and the pack indices.
struct Converter {
  Channel r, g, b;
  __m512i red_green[3], blue[3];

  // `pack` says in which byte of the 64 each value comes.
  [[TAV_VBMI]] explicit Converter(const ColourTable& t, const PackIndex& pack = kPack)
      : r(channel(t.red)), g(channel(t.green)), b(channel(t.blue)) {
    for (size_t k = 0; k < 3; ++k) {
      red_green[k] = _mm512_loadu_si512(pack.red_green[k].data());
      blue[k] = _mm512_loadu_si512(pack.blue[k].data());
    }
  }

  // 64 pixel values to 192 bytes.
  [[TAV_VBMI]] void convert64(__m512i v, uint8_t* out) const {
    const __mmask64 high = _mm512_movepi8_mask(v);
    const __m512i rv = look_up(r, v, high), gv = look_up(g, v, high), bv = look_up(b, v, high);
    for (size_t k = 0; k < 3; ++k) {
      const __m512i rg = _mm512_permutex2var_epi8(rv, red_green[k], gv);
      _mm512_storeu_si512(out + 64 * k,
                          _mm512_mask_permutexvar_epi8(rg, kPack.blue_mask[k], blue[k], bv));
    }
  }
};

[[TAV_VBMI]] void convert_vbmi(const ColourTable& t, const uint8_t* values, int count,
                               uint8_t* dst) {
  const Converter k(t);
  int i = 0;
  for (; i + 64 <= count; i += 64) k.convert64(_mm512_loadu_si512(values + i), dst + 3 * i);
  convert_plain(t, values + i, count - i, dst + 3 * i);
}

// A stretch of 64 values holds one that `marks` marks.
[[TAV_VBMI]] inline bool any_marked(const Channel& marks, __m512i v) {
  const __m512i m = look_up(marks, v, _mm512_movepi8_mask(v));
  return _mm512_test_epi8_mask(m, m) != 0;
}

[[TAV_VBMI]] void recolour_vbmi(const ColourTable& t, const uint8_t* values, int count,
                                uint8_t* dst, const std::array<uint8_t, 256>& recoloured) {
  const Converter k(t);
  const Channel marks = channel(recoloured);
  int i = 0;
  for (; i + 64 <= count; i += 64) {
    const __m512i v = _mm512_loadu_si512(values + i);
    if (any_marked(marks, v)) k.convert64(v, dst + 3 * i);
  }
  convert_plain(t, values + i, count - i, dst + 3 * i);
}

// One stretch of 64 values, plane by plane: stored in order and converted unless `redo`
// lets it be. The colours are looked up in the planes' order (`k` packs them from
// there), so that they need not wait for the values to be put in order.
template <Redo kRedo>
[[TAV_VBMI]] inline void redo_stretch(const Converter& k, const Channel& recoloured,
                                      __m512i by_plane, __m512i idx, uint8_t* shown, uint8_t* rgb) {
  const __m512i v = in_order(by_plane, idx);
  if constexpr (kRedo != Redo::all) {
    __mmask64 differ = _mm512_cmpneq_epi8_mask(v, _mm512_loadu_si512(shown));
    if (differ == 0 && (kRedo == Redo::changed_values || !any_marked(recoloured, v))) return;
  }
  _mm512_storeu_si512(shown, v);
  k.convert64(by_plane, rgb);
}

template <Redo kRedo>
[[TAV_VBMI]] void compose_vbmi_as(const ColourTable& t, const Planes& planes,
                                  const StraightRows& rows,
                                  const std::array<uint8_t, 256>& recoloured) {
  const Converter k(t, kPackByPlane);
  const Channel marks = kRedo == Redo::changed_values_or_colours ? channel(recoloured) : Channel{};
  const __m512i idx = _mm512_loadu_si512(kInterleave.sixteen.data());
  // 16 columns a step: the 64-column pairing needs more registers than the tables
  // leave, and measured slower here. Copies: the stores below may alias anything a
  // pointer reaches.
  const Planes p = planes;
  const int columns = rows.columns;
  const size_t stride = 4 * static_cast<size_t>(columns);
  for (int r = 0; r < rows.rows; ++r) {
    const uint32_t base = rows.base + static_cast<uint32_t>(r) * rows.pitch;
    uint8_t* shown = rows.shown + static_cast<size_t>(r) * stride;
    uint8_t* rgb = rows.rgb + static_cast<size_t>(r) * stride * 3;
    const Planes at = {p[0] + base, p[1] + base, p[2] + base, p[3] + base};
    int c = 0;
    for (; c + 16 <= columns; c += 16)
      redo_stretch<kRedo>(k, marks, plane_columns(at, static_cast<uint32_t>(c)), idx, shown + 4 * c,
                          rgb + 12 * c);
    if (c < columns) redo_row_plain(t, p, base, c, columns, shown, rgb, kRedo, recoloured);
  }
}

void compose_vbmi(const ColourTable& t, const Planes& planes, const StraightRows& rows, Redo redo,
                  const std::array<uint8_t, 256>& recoloured) {
  switch (redo) {
    case Redo::all:
      return compose_vbmi_as<Redo::all>(t, planes, rows, recoloured);
    case Redo::changed_values:
      return compose_vbmi_as<Redo::changed_values>(t, planes, rows, recoloured);
    case Redo::changed_values_or_colours:
      return compose_vbmi_as<Redo::changed_values_or_colours>(t, planes, rows, recoloured);
  }
}

#undef TAV_VBMI

constexpr RowKernels kVbmi = {"avx512vbmi", interleave_vbmi, build_vbmi,
                              convert_vbmi, recolour_vbmi,   compose_vbmi};

#endif  // TAV_X86

}  // namespace

namespace {

#if defined(TAV_X86)
// Three questions to the processor rather than the dozen of the compiler's own
// detection: on a virtual machine each one traps to the hypervisor.
[[gnu::target("xsave")]] bool runs_vbmi() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  __cpuid(0, a, b, c, d);
  if (a < 7) return false;
  __cpuid(1, a, b, c, d);
  if ((c & bit_OSXSAVE) == 0) return false;
  // The system must save the mask registers and all of the 512-bit ones.
  constexpr uint64_t kAvx512State = 0xE6;
  if ((_xgetbv(0) & kAvx512State) != kAvx512State) return false;
  __cpuid_count(7, 0, a, b, c, d);
  return (b & bit_AVX512F) != 0 && (b & bit_AVX512BW) != 0 && (c & bit_AVX512VBMI) != 0;
}
#endif

}  // namespace

std::vector<const RowKernels*> usable_row_kernels() {
  std::vector<const RowKernels*> forms = {&kPlain};
#if defined(TAV_X86)
  if (runs_vbmi()) forms.push_back(&kVbmi);
#endif
  return forms;
}

namespace {
const RowKernels* forced = nullptr;
}  // namespace

const RowKernels& row_kernels() {
  // AVX-512 VBMI where there is one. An AVX2 form, its colours fetched by gathers,
  // measured twice as slow as the plain loads on AMD's Zen 3 to Zen 5 and went.
  static const RowKernels* const best = [] {
    const RowKernels* chosen = &kPlain;
    for (const RowKernels* form : usable_row_kernels())
      if (std::strcmp(form->name, "avx512vbmi") == 0) chosen = form;
    return chosen;
  }();
  return forced != nullptr ? *forced : *best;
}

void force_row_kernels(const RowKernels* forms) {
  forced = forms;
}

}  // namespace platform::pc
