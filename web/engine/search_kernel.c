// The viewer's search kernel: finds a pattern of bytes in a section's content,
// sixteen places a step, with wasm SIMD, and counts its rows the same way. A
// small module of its own, built freestanding (scripts/build-web), that works
// on the memory of the engine that keeps the content: it imports that memory,
// and has no data and no stack of its own, so that it can touch nothing but
// what it is given.
//
// Each step compares sixteen bytes against the pattern's first byte, and the
// sixteen that lie m - 1 further against its last, ASCII letters folded to
// lower case unless `exact`; only where both match is the rest compared.
// Hits are found from the front and do not overlap, as the command line's
// reader would count them.
#include <stdint.h>
#include <wasm_simd128.h>

static inline uint8_t fold(uint8_t b, int exact) {
  return (!exact && b >= 'A' && b <= 'Z') ? (uint8_t)(b + 32) : b;
}

static inline v128_t foldVector(v128_t v, int exact) {
  if (exact) return v;
  const v128_t upper = wasm_v128_and(wasm_u8x16_ge(v, wasm_i8x16_splat('A')),
                                     wasm_u8x16_le(v, wasm_i8x16_splat('Z')));
  return wasm_v128_or(v, wasm_v128_and(upper, wasm_i8x16_splat(0x20)));
}

// Whether the pattern, folded already, stands at `p`.
static inline int matches(const uint8_t* p, const uint8_t* folded, uint32_t m,
                          int exact) {
  for (uint32_t j = 0; j < m; ++j) {
    if (fold(p[j], exact) != folded[j]) return 0;
  }
  return 1;
}

// Where a scan keeps what it finds: the hits from the `skip`th (from 0)
// that start at `from` or after it, up to `cap` of them, the scan stopping
// there when `stop`.
struct Hits {
  uint32_t skip, from, cap;
  int stop;
  uint32_t* out;
  uint32_t count;    // hits found
  uint32_t written;  // offsets written
  uint32_t first;    // the number of the first hit written, from 0
};

// Takes the hit at `at`; false once the scan is to stop.
static inline int take(struct Hits* h, uint32_t at) {
  if (h->count >= h->skip && at >= h->from && h->written < h->cap) {
    if (h->written == 0) h->first = h->count;
    h->out[h->written++] = at;
    if (h->stop && h->written == h->cap) {
      ++h->count;
      return 0;
    }
  }
  ++h->count;
  return 1;
}

// Finds the hits of `pattern` (m bytes, m >= 1, folded by the caller unless
// `exact`) in `hay` (n bytes) from the front, handing each to take().
static inline __attribute__((always_inline)) void scan(const uint8_t* hay,
                                                       uint32_t n,
                                                       const uint8_t* pattern,
                                                       uint32_t m, int exact,
                                                       struct Hits* h) {
  if (m == 0 || m > n) return;
  const uint32_t last = n - m;  // the last place a hit may start
  const v128_t first = wasm_i8x16_splat((int8_t)pattern[0]);
  const v128_t final = wasm_i8x16_splat((int8_t)pattern[m - 1]);
  uint32_t next = 0;  // the first place a hit may start, past the last hit
  uint32_t i = 0;
  for (; i + 16 <= last + 1; i += 16) {
    const v128_t a = foldVector(wasm_v128_load(hay + i), exact);
    const v128_t b = foldVector(wasm_v128_load(hay + i + m - 1), exact);
    uint32_t bits = (uint32_t)wasm_i8x16_bitmask(
        wasm_v128_and(wasm_i8x16_eq(a, first), wasm_i8x16_eq(b, final)));
    while (bits != 0) {
      const uint32_t at = i + (uint32_t)__builtin_ctz(bits);
      bits &= bits - 1;
      if (at < next || !matches(hay + at, pattern, m, exact)) continue;
      if (!take(h, at)) return;
      next = at + m;
    }
  }
  for (; i <= last; ++i) {
    if (i < next || !matches(hay + i, pattern, m, exact)) continue;
    if (!take(h, i)) return;
    next = i + m;
  }
}

// Counts the hits of `pattern` (m bytes, m >= 1, folded by the caller
// unless `exact`) in `hay` (n bytes), and writes the offsets of the first
// `cap` of them to `out`. Returns the count.
__attribute__((export_name("rifcat_search"))) uint32_t rifcat_search(
    const uint8_t* hay, uint32_t n, const uint8_t* pattern, uint32_t m,
    int exact, uint32_t* out, uint32_t cap) {
  struct Hits h = {0, 0, cap, 0, out, 0, 0, 0};
  scan(hay, n, pattern, m, exact, &h);
  return h.count;
}

// Writes the offsets of at most `cap` hits to `out`: from the `skip`th hit
// (from 0) on, those that start at `from` or after it, the hits counted
// from the content's start as rifcat_search() counts them. Stops there.
// Returns how many it wrote, and puts the number of the first in `*first`
// (the hits counted, when it wrote none).
__attribute__((export_name("rifcat_hits"))) uint32_t rifcat_hits(
    const uint8_t* hay, uint32_t n, const uint8_t* pattern, uint32_t m,
    int exact, uint32_t skip, uint32_t from, uint32_t* out, uint32_t cap,
    uint32_t* first) {
  struct Hits h = {skip, from, cap, 1, out, 0, 0, 0};
  if (cap > 0) scan(hay, n, pattern, m, exact, &h);
  *first = h.written > 0 ? h.first : h.count;
  return h.written;
}

// The rows of a content, as the viewer's row index counts them: each line,
// or each slice of `width` bytes of a longer one (the last slice holding
// the rest, up to `width` bytes). A checkpoint is kept every 64th row: its
// offset, its line's number and whether it continues a line, three words
// each into `out`.
//
// The work goes in slices: `state` holds where the last call stopped (the
// offset of the next row, its line's number, the rows so far, whether that
// row continues a line, and the number of the last line seen). A call goes
// on from there, and stops at the end, once it has gone `budget` bytes
// past where it began (at the end of a line), or once `cap` checkpoints
// are written (at a row, inside a line if need be). Returns the number of
// checkpoints written.
#define CHECKPOINT 64u

enum { kAt, kLine, kRows, kContinued, kLastLine, kStateWords };

// How many words `state` holds, for the caller to make its room by.
__attribute__((export_name("rifcat_row_state_words"))) uint32_t
rifcat_row_state_words(void) {
  return kStateWords;
}

// The rows of the segment [at, end) of one line, from a row that starts at
// `at`; false when `out` filled first (state then names the row to go on
// from).
static inline int segment(uint32_t end, uint32_t width, uint32_t* state,
                          uint32_t* out, uint32_t cap, uint32_t* written) {
  const uint32_t at = state[kAt];
  const uint32_t length = end - at;
  const uint32_t rows = length <= width ? 1 : (length + width - 1) / width;
  const uint32_t before = state[kRows];
  for (uint32_t r = (before + CHECKPOINT - 1) & ~(CHECKPOINT - 1);
       r < before + rows; r += CHECKPOINT) {
    const uint32_t j = r - before;
    if (*written == cap) {
      state[kAt] = at + j * width;
      state[kRows] = before + j;
      if (j > 0) state[kContinued] = 1;
      return 0;
    }
    uint32_t* c = out + 3 * *written;
    c[0] = at + j * width;
    c[1] = state[kLine];
    c[2] = (state[kContinued] || j > 0) ? 1 : 0;
    ++*written;
  }
  state[kRows] = before + rows;
  state[kLastLine] = state[kLine];
  return 1;
}

__attribute__((export_name("rifcat_rows"))) uint32_t rifcat_rows(
    const uint8_t* bytes, uint32_t n, uint32_t width, uint32_t* state,
    uint32_t budget, uint32_t* out, uint32_t cap) {
  if (width == 0 || cap == 0) return 0;
  const uint32_t start = state[kAt];
  const uint32_t stop = n - start > budget ? start + budget : n;
  uint32_t written = 0;
  const v128_t lf = wasm_i8x16_splat('\n');
  uint32_t i = start;
  // Each line feed ends a line: its rows, then the next line from past it.
  for (; i + 16 <= n; i += 16) {
    uint32_t bits = (uint32_t)wasm_i8x16_bitmask(
        wasm_i8x16_eq(wasm_v128_load(bytes + i), lf));
    while (bits != 0) {
      const uint32_t q = i + (uint32_t)__builtin_ctz(bits);
      bits &= bits - 1;
      if (!segment(q, width, state, out, cap, &written)) return written;
      state[kAt] = q + 1;
      state[kLine] += 1;
      state[kContinued] = 0;
      if (q + 1 >= stop) return written;
    }
  }
  for (; i < n; ++i) {
    if (bytes[i] != '\n') continue;
    if (!segment(i, width, state, out, cap, &written)) return written;
    state[kAt] = i + 1;
    state[kLine] += 1;
    state[kContinued] = 0;
    if (i + 1 >= stop) return written;
  }
  // The last line, when nothing follows its last line feed but it.
  if (state[kAt] < n && segment(n, width, state, out, cap, &written)) {
    state[kAt] = n;
  }
  return written;
}
