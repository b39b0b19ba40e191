#include "platform/capture/yuv_to_bgr.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#if (defined(__x86_64__) || defined(__i386__)) && !defined(KESTRUNE_PORTABLE_ONLY)
#include "platform/core/cpu_features.h"

#include <immintrin.h>
#define KESTRUNE_YUV_AVX2 1
#endif

namespace {

std::atomic<bool> g_vectorised{true};

// A sample centred on 128 as a byte, that byte in both halves of a signed 16-bit word: the value
// the matrix multiplies (taking the high half of the product).
inline int widened(int v)
{
    const int b = (v ^ 0x80) & 0xff;
    return int16_t(uint16_t(b << 8 | b));
}

inline uint8_t toByte(int v) { return uint8_t(std::clamp(v, -128, 127) + 128); }

inline void pixel(const YuvMatrix &m, int y, int u, int v, uint8_t *o)
{
    const int wy = (widened(y) * m.y) >> 16, wu = widened(u), wv = widened(v);
    o[0] = toByte(wy + ((wu * m.bu) >> 16));
    o[1] = toByte(wy + ((wu * m.gu) >> 16) + ((wv * m.gv) >> 16));
    o[2] = toByte(wy + ((wv * m.rv) >> 16));
}

// Where one output row takes its samples from.
struct RowSource {
    const uint8_t *luma;
    int lumaStep;
    const uint8_t *chroma[2][2]; // chroma rows a and b, U and V
    int chromaStep;              // bytes from one chroma pair to the next
    int lastPair;
    int weightA, weightB; // rows a and b in quarters; weightB 0: row a alone
    bool interpolate;     // between horizontal neighbours
    bool cosited;
};

RowSource rowSource(const YuvLayout &s, int y)
{
    RowSource r{};
    r.lastPair = (s.width + 1) / 2 - 1;
    r.weightA = 4;
    switch (s.kind) {
    case YuvLayout::Packed422: {
        const uint8_t *row = s.plane[0] + y * s.stride[0];
        r.luma = row + s.yOffset;
        r.lumaStep = 2;
        r.chroma[0][0] = row + s.uOffset;
        r.chroma[0][1] = row + s.vOffset;
        r.chromaStep = 4;
        r.interpolate = true;
        r.cosited = s.hCosited;
        break;
    }
    case YuvLayout::Planar420:
        r.luma = s.plane[0] + y * s.stride[0];
        r.lumaStep = 1;
        r.chroma[0][0] = s.plane[1] + (y >> 1) * s.stride[1];
        r.chroma[0][1] = s.plane[2] + (y >> 1) * s.stride[2];
        r.chromaStep = 1;
        break;
    case YuvLayout::SemiPlanar420: {
        r.luma = s.plane[0] + y * s.stride[0];
        r.lumaStep = 1;
        r.chromaStep = 2;
        r.interpolate = true;
        r.cosited = s.hCosited;
        int a = y >> 1, b = a;
        if (!s.vCosited) {
            // Between the chroma rows above and below: 3:1 towards the nearer one.
            const int lastRow = (s.height + 1) / 2 - 1;
            a = std::max((y - 1) >> 1, 0);
            b = std::min(((y - 1) >> 1) + 1, lastRow);
            r.weightA = (y & 1) ? 3 : 1;
            r.weightB = 4 - r.weightA;
        }
        const int rows[2] = {a, b};
        for (int i = 0; i < 2; ++i) {
            r.chroma[i][0] = s.plane[1] + rows[i] * s.stride[1] + s.uOffset;
            r.chroma[i][1] = s.plane[1] + rows[i] * s.stride[1] + s.vOffset;
        }
        break;
    }
    }
    return r;
}

inline int rowChroma(const RowSource &r, const uint8_t *c, int x)
{
    const int k = x >> 1, s = r.chromaStep;
    const int here = c[k * s];
    if (!r.interpolate)
        return here;
    if (x & 1) {
        const int next = c[std::min(k + 1, r.lastPair) * s];
        return r.cosited ? (here + next + 1) >> 1 : (3 * here + next + 2) >> 2;
    }
    return r.cosited ? here : (c[std::max(k - 1, 0) * s] + 3 * here + 2) >> 2;
}

inline int chromaAt(const RowSource &r, int comp, int x)
{
    const int a = rowChroma(r, r.chroma[0][comp], x);
    if (r.weightB == 0)
        return a;
    return (r.weightA * a + r.weightB * rowChroma(r, r.chroma[1][comp], x) + 2) >> 2;
}

// Pixels x0..x1-1 of one row.
void portableRow(const RowSource &r, const YuvMatrix &m, int x0, int x1, uint8_t *dst)
{
    for (int x = x0; x < x1; ++x)
        pixel(m, r.luma[x * r.lumaStep], chromaAt(r, 0, x), chromaAt(r, 1, x), dst + 3 * x);
}

// The even and odd pixel of chroma pair k of one chroma row, its neighbours inside the row.
inline void pairChroma(const RowSource &r, const uint8_t *c, int k, int &even, int &odd)
{
    const int s = r.chromaStep, here = c[k * s];
    if (!r.interpolate) {
        even = odd = here;
    } else if (r.cosited) {
        even = here;
        odd = (here + c[(k + 1) * s] + 1) >> 1;
    } else {
        even = (c[(k - 1) * s] + 3 * here + 2) >> 2;
        odd = (3 * here + c[(k + 1) * s] + 2) >> 2;
    }
}

// A whole row, two pixels at a time where their chroma pair has neighbours on both sides.
void portableWholeRow(const RowSource &r, const YuvMatrix &m, int w, uint8_t *dst)
{
    const int pairs = std::min(r.lastPair, w / 2); // pairs 1..pairs-1 have both neighbours and pixels
    if (pairs < 2) {
        portableRow(r, m, 0, w, dst);
        return;
    }
    portableRow(r, m, 0, 2, dst);
    for (int k = 1; k < pairs; ++k) {
        int ue, uo, ve, vo;
        pairChroma(r, r.chroma[0][0], k, ue, uo);
        pairChroma(r, r.chroma[0][1], k, ve, vo);
        if (r.weightB) {
            int ue2, uo2, ve2, vo2;
            pairChroma(r, r.chroma[1][0], k, ue2, uo2);
            pairChroma(r, r.chroma[1][1], k, ve2, vo2);
            ue = (r.weightA * ue + r.weightB * ue2 + 2) >> 2;
            uo = (r.weightA * uo + r.weightB * uo2 + 2) >> 2;
            ve = (r.weightA * ve + r.weightB * ve2 + 2) >> 2;
            vo = (r.weightA * vo + r.weightB * vo2 + 2) >> 2;
        }
        const int x = 2 * k;
        pixel(m, r.luma[x * r.lumaStep], ue, ve, dst + 3 * x);
        pixel(m, r.luma[(x + 1) * r.lumaStep], uo, vo, dst + 3 * x + 3);
    }
    portableRow(r, m, 2 * pairs, w, dst);
}

#ifdef KESTRUNE_YUV_AVX2

// pshufb masks that spread 16 bytes of blue, green and red over three 16-byte blocks of BGR.
struct InterleaveMasks {
    alignas(16) uint8_t m[3][3][16]; // [block][channel][byte]
    constexpr InterleaveMasks() : m{}
    {
        for (int q = 0; q < 3; ++q)
            for (int c = 0; c < 3; ++c)
                for (int i = 0; i < 16; ++i) {
                    const int j = 16 * q + i;
                    m[q][c][i] = j % 3 == c ? uint8_t(j / 3) : uint8_t(0x80);
                }
    }
};
constexpr InterleaveMasks kInterleave;

struct VectorMatrix {
    __m256i y, rv, bu, gu, gv;
};

__attribute__((target("avx2"))) inline __m256i widened16(__m256i v)
{
    const __m256i b = _mm256_xor_si256(v, _mm256_set1_epi16(0x80));
    return _mm256_or_si256(b, _mm256_slli_epi16(b, 8));
}

// 16 pixels from their Y bytes and their U and V (16-bit lanes, 0..255), as pixel() does them.
__attribute__((target("avx2"))) inline void bgr16(uint8_t *dst, __m128i ys, __m256i u, __m256i v,
                                                  const VectorMatrix &k)
{
    const __m256i wy = _mm256_mulhi_epi16(widened16(_mm256_cvtepu8_epi16(ys)), k.y);
    const __m256i wu = widened16(u), wv = widened16(v);
    const __m256i r = _mm256_add_epi16(wy, _mm256_mulhi_epi16(wv, k.rv));
    const __m256i g = _mm256_add_epi16(_mm256_add_epi16(wy, _mm256_mulhi_epi16(wu, k.gu)), _mm256_mulhi_epi16(wv, k.gv));
    const __m256i b = _mm256_add_epi16(wy, _mm256_mulhi_epi16(wu, k.bu));
    // Saturated to signed bytes, lanes put in order, moved back to 0..255.
    const __m256i flip = _mm256_set1_epi8(char(0x80));
    const __m256i bg = _mm256_xor_si256(_mm256_permute4x64_epi64(_mm256_packs_epi16(b, g), 0xd8), flip);
    const __m256i rr = _mm256_xor_si256(_mm256_permute4x64_epi64(_mm256_packs_epi16(r, r), 0xd8), flip);
    const __m128i bl = _mm256_castsi256_si128(bg), gr = _mm256_extracti128_si256(bg, 1), rd = _mm256_castsi256_si128(rr);
    const auto mask = [](int q, int c) { return _mm_load_si128(reinterpret_cast<const __m128i *>(kInterleave.m[q][c])); };
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst),
                     _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(bl, mask(0, 0)), _mm_shuffle_epi8(gr, mask(0, 1))),
                                  _mm_shuffle_epi8(rd, mask(0, 2))));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 16),
                     _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(bl, mask(1, 0)), _mm_shuffle_epi8(gr, mask(1, 1))),
                                  _mm_shuffle_epi8(rd, mask(1, 2))));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 32),
                     _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(bl, mask(2, 0)), _mm_shuffle_epi8(gr, mask(2, 1))),
                                  _mm_shuffle_epi8(rd, mask(2, 2))));
}

// From 8 chroma pairs (U in the low lane, V in the high, 16-bit) and the pairs one before and one
// after: U and V of the 16 pixels, as rowChroma() makes them.
__attribute__((target("avx2"))) inline void spread(__m256i c, __m256i before, __m256i after, bool cosited,
                                                   __m256i &u, __m256i &v)
{
    __m256i even, odd;
    if (cosited) {
        even = c;
        odd = _mm256_avg_epu16(c, after);
    } else {
        const __m256i t = _mm256_add_epi16(_mm256_add_epi16(c, _mm256_slli_epi16(c, 1)), _mm256_set1_epi16(2));
        even = _mm256_srli_epi16(_mm256_add_epi16(t, before), 2);
        odd = _mm256_srli_epi16(_mm256_add_epi16(t, after), 2);
    }
    const __m256i lo = _mm256_unpacklo_epi16(even, odd), hi = _mm256_unpackhi_epi16(even, odd);
    u = _mm256_permute2x128_si256(lo, hi, 0x20);
    v = _mm256_permute2x128_si256(lo, hi, 0x31);
}

// Packed 4:2:2: per 128-bit lane the U, V and Y bytes of four pixel pairs, gathered.
struct PackedMasks {
    __m256i gather;
    __m128i pairs; // [U0-3 V0-3 U4-7 V4-7] to [U0-7 V0-7]
};

__attribute__((target("avx2"))) PackedMasks packedMasks(const YuvLayout &s)
{
    alignas(32) uint8_t g[32];
    for (int lane = 0; lane < 2; ++lane) {
        uint8_t *m = g + 16 * lane;
        for (int j = 0; j < 4; ++j) {
            m[j] = uint8_t(s.uOffset + 4 * j);
            m[4 + j] = uint8_t(s.vOffset + 4 * j);
        }
        for (int j = 0; j < 8; ++j)
            m[8 + j] = uint8_t(s.yOffset + 2 * j);
    }
    return {_mm256_load_si256(reinterpret_cast<const __m256i *>(g)),
            _mm_setr_epi8(0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15)};
}

// [UV of 8 pairs | Y of 16 pixels] from the 32 bytes at p.
__attribute__((target("avx2"))) inline __m256i packedLoad(const uint8_t *p, const PackedMasks &k)
{
    const __m256i b = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)), k.gather);
    return _mm256_permute4x64_epi64(b, 0xd8);
}

__attribute__((target("avx2"))) inline __m256i packedChroma(__m256i loaded, const PackedMasks &k)
{
    return _mm256_cvtepu8_epi16(_mm_shuffle_epi8(_mm256_castsi256_si128(loaded), k.pairs));
}

__attribute__((target("avx2"))) void packedRow(const RowSource &r, const YuvLayout &s, const PackedMasks &pk,
                                               const VectorMatrix &k, const YuvMatrix &m, uint8_t *dst)
{
    const uint8_t *row = r.luma - s.yOffset;
    const int w = s.width;
    int x = 2;
    // Every load stays inside the row's pixel pairs, and the pairs before and after are real ones.
    // The neighbours come from the chunks before and after where those are loaded anyway.
    if (x + 18 <= w) {
        __m256i here = packedLoad(row + 2 * x, pk), c = packedChroma(here, pk);
        __m256i before = packedChroma(packedLoad(row + 2 * x - 4, pk), pk);
        for (;;) {
            const bool more = x + 34 <= w;
            __m256i nextHere = _mm256_setzero_si256(), nextC = nextHere, after;
            if (more) {
                nextHere = packedLoad(row + 2 * x + 32, pk);
                nextC = packedChroma(nextHere, pk);
                after = _mm256_alignr_epi8(nextC, c, 2);
            } else {
                after = packedChroma(packedLoad(row + 2 * x + 4, pk), pk);
            }
            __m256i u, v;
            spread(c, before, after, r.cosited, u, v);
            bgr16(dst + 3 * x, _mm256_extracti128_si256(here, 1), u, v, k);
            x += 16;
            if (!more)
                break;
            before = _mm256_alignr_epi8(nextC, c, 14);
            c = nextC;
            here = nextHere;
        }
        // The last whole chunk, over pixels done already where it overlaps them.
        const int last = (w - 18) & ~1;
        if (last > x - 16) {
            const uint8_t *p = row + 2 * last;
            const __m256i at = packedLoad(p, pk);
            __m256i u, v;
            spread(packedChroma(at, pk), packedChroma(packedLoad(p - 4, pk), pk), packedChroma(packedLoad(p + 4, pk), pk),
                   r.cosited, u, v);
            bgr16(dst + 3 * last, _mm256_extracti128_si256(at, 1), u, v, k);
            x = last + 16;
        }
    }
    portableRow(r, m, 0, std::min(2, w), dst);
    portableRow(r, m, std::max(x, std::min(2, w)), w, dst);
}

__attribute__((target("avx2"))) void planarRow(const RowSource &r, const YuvLayout &s, const VectorMatrix &k,
                                               const YuvMatrix &m, uint8_t *dst)
{
    const int w = s.width;
    int x = 0;
    for (; x + 16 <= w; x += 16) {
        const __m128i cu = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(r.chroma[0][0] + x / 2));
        const __m128i cv = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(r.chroma[0][1] + x / 2));
        bgr16(dst + 3 * x, _mm_loadu_si128(reinterpret_cast<const __m128i *>(r.luma + x)),
              _mm256_cvtepu8_epi16(_mm_unpacklo_epi8(cu, cu)), _mm256_cvtepu8_epi16(_mm_unpacklo_epi8(cv, cv)), k);
    }
    // The last whole chunk (from an even pixel), over pixels done already where it overlaps them.
    const int last = (w - 16) & ~1;
    if (x > 0 && last > x - 16) {
        const __m128i cu = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(r.chroma[0][0] + last / 2));
        const __m128i cv = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(r.chroma[0][1] + last / 2));
        bgr16(dst + 3 * last, _mm_loadu_si128(reinterpret_cast<const __m128i *>(r.luma + last)),
              _mm256_cvtepu8_epi16(_mm_unpacklo_epi8(cu, cu)), _mm256_cvtepu8_epi16(_mm_unpacklo_epi8(cv, cv)), k);
        x = last + 16;
    }
    portableRow(r, m, x, w, dst);
}

// [U | V] of the 8 chroma pairs at p, 16-bit.
__attribute__((target("avx2"))) inline __m256i semiPlanarPairs(const uint8_t *p, __m128i pairs)
{
    return _mm256_cvtepu8_epi16(_mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), pairs));
}

// U and V of 16 pixels from one semi-planar chroma row (its byte of the first U at c).
__attribute__((target("avx2"))) inline void semiPlanarSpread(const uint8_t *c, int x, __m128i pairs, bool cosited,
                                                             __m256i &u, __m256i &v)
{
    spread(semiPlanarPairs(c + x, pairs), semiPlanarPairs(c + x - 2, pairs), semiPlanarPairs(c + x + 2, pairs),
           cosited, u, v);
}

// 16 pixels from x of one semi-planar row.
__attribute__((target("avx2"))) inline void semiPlanarChunk(const RowSource &r, const uint8_t *rowA, const uint8_t *rowB,
                                                            int x, __m128i pairs, const VectorMatrix &k, uint8_t *dst)
{
    __m256i u, v;
    semiPlanarSpread(rowA, x, pairs, r.cosited, u, v);
    if (r.weightB) {
        const __m256i wa = _mm256_set1_epi16(short(r.weightA)), wb = _mm256_set1_epi16(short(r.weightB)),
                      two = _mm256_set1_epi16(2);
        __m256i ub, vb;
        semiPlanarSpread(rowB, x, pairs, r.cosited, ub, vb);
        u = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(u, wa), _mm256_mullo_epi16(ub, wb)), two),
                              2);
        v = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(v, wa), _mm256_mullo_epi16(vb, wb)), two),
                              2);
    }
    bgr16(dst + 3 * x, _mm_loadu_si128(reinterpret_cast<const __m128i *>(r.luma + x)), u, v, k);
}

__attribute__((target("avx2"))) void semiPlanarRow(const RowSource &r, const YuvLayout &s, const VectorMatrix &k,
                                                   const YuvMatrix &m, uint8_t *dst)
{
    const int w = s.width;
    // The row of pairs from its first byte, and the mask that parts its U and V bytes.
    const uint8_t *rowA = r.chroma[0][0] - s.uOffset, *rowB = r.chroma[1][0] - s.uOffset;
    alignas(16) uint8_t g[16];
    for (int j = 0; j < 8; ++j) {
        g[j] = uint8_t(s.uOffset + 2 * j);
        g[8 + j] = uint8_t(s.vOffset + 2 * j);
    }
    const __m128i pairs = _mm_load_si128(reinterpret_cast<const __m128i *>(g));
    int x = 2;
    for (; x + 18 <= w; x += 16)
        semiPlanarChunk(r, rowA, rowB, x, pairs, k, dst);
    // The last whole chunk, over pixels done already where it overlaps them.
    const int last = (w - 18) & ~1;
    if (x > 2 && last > x - 16) {
        semiPlanarChunk(r, rowA, rowB, last, pairs, k, dst);
        x = last + 16;
    }
    portableRow(r, m, 0, std::min(2, w), dst);
    portableRow(r, m, std::max(x, std::min(2, w)), w, dst);
}

__attribute__((target("avx2"))) void convertAvx2(const YuvLayout &s, const YuvMatrix &m, uint8_t *dst,
                                                 ptrdiff_t dstStride)
{
    const VectorMatrix k{_mm256_set1_epi16(short(m.y)), _mm256_set1_epi16(short(m.rv)), _mm256_set1_epi16(short(m.bu)),
                         _mm256_set1_epi16(short(m.gu)), _mm256_set1_epi16(short(m.gv))};
    const PackedMasks pk = packedMasks(s);
    for (int y = 0; y < s.height; ++y) {
        const RowSource r = rowSource(s, y);
        uint8_t *out = dst + y * dstStride;
        switch (s.kind) {
        case YuvLayout::Packed422:
            packedRow(r, s, pk, k, m, out);
            break;
        case YuvLayout::Planar420:
            planarRow(r, s, k, m, out);
            break;
        case YuvLayout::SemiPlanar420:
            semiPlanarRow(r, s, k, m, out);
            break;
        }
    }
}

#endif

} // namespace

YuvMatrix YuvMatrixFor(double kr, double kb, bool fullRange)
{
    const double kg = 1.0 - kr - kb;
    const double ys = fullRange ? 255.0 : 219.0, cs = fullRange ? 255.0 : 224.0;
    const double one = 256.0 * 255.0;
    YuvMatrix m;
    m.y = int(std::lrint(one / ys));
    m.rv = int(std::lrint(one * 2 * (1 - kr) / cs));
    m.bu = int(std::lrint(one * 2 * (1 - kb) / cs));
    m.gu = int(std::lrint(-one * 2 * kb * (1 - kb) / kg / cs));
    m.gv = int(std::lrint(-one * 2 * kr * (1 - kr) / kg / cs));
    return m;
}

void SetYuvToBgrVectorised(bool on) { g_vectorised = on; }

bool YuvToBgrPreferred()
{
#ifdef KESTRUNE_YUV_AVX2
    if (g_vectorised && CpuHasAvx2())
        return true;
#endif
    return !g_vectorised;
}

void ConvertYuvToBgr(const YuvLayout &s, const YuvMatrix &m, uint8_t *dst, ptrdiff_t dstStride)
{
    if (s.width <= 0 || s.height <= 0)
        return;
#ifdef KESTRUNE_YUV_AVX2
    if (g_vectorised && CpuHasAvx2()) {
        convertAvx2(s, m, dst, dstStride);
        return;
    }
#endif
    for (int y = 0; y < s.height; ++y)
        portableWholeRow(rowSource(s, y), m, s.width, dst + y * dstStride);
}
