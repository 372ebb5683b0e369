#include "cli/degrees.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <cwchar>

#include "text/intrinsics.h"

namespace {

struct U128 {
    uint64_t hi, lo;
};

U128 Multiply(uint64_t a, uint64_t b)
{
    return {MulHigh64(a, b), a * b};
}

// n >> shift rounded half to even; shift from 1 to 127.
inline uint64_t ShiftRounded(U128 n, int shift)
{
    U128 q = shift >= 64 ? U128{0, n.hi >> (shift - 64)}
                         : U128{n.hi >> shift, (n.lo >> shift) | (n.hi << 1 << (63 - shift))};
    // The bits shifted out against one half: the top one, and any below it.
    const int h = shift - 1;
    const bool half = (h >= 64 ? n.hi >> (h - 64) : n.lo >> h) & 1;
    const bool below = h >= 64 ? n.lo != 0 || (n.hi & ((1ULL << (h - 64)) - 1)) != 0
                               : (n.lo & ((1ULL << h) - 1)) != 0;
    if (half && (below || (q.lo & 1)))
        q.lo++;
    return q.lo;
}

// The digits of a number as text of Char (wide text or bytes).
template <typename Char>
size_t Format(double value, int decimals, Char* out)
{
    if (!std::isfinite(value) || std::fabs(value) >= 1e9 || decimals < 0 || decimals > 9) {
        out[0] = 'n';
        out[1] = 'a';
        out[2] = 'n';
        out[3] = 0;
        return 3;
    }
    static const uint64_t kTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
    // |value| = m * 2^(exponent - 53) with m a 53-bit integer, from the
    // double's bits (a subnormal has no hidden bit and the least exponent).
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const int biased = (int)((bits >> 52) & 0x7FF);
    uint64_t m = bits & ((1ULL << 52) - 1);
    int exponent = -1021;
    if (biased != 0) {
        m |= 1ULL << 52;
        exponent = biased - 1022;
    }
    const int shift = 53 - exponent;
    uint64_t scaled;
    if (m == 0) {
        scaled = 0;
    } else if (shift <= 0) {
        scaled = (m << -shift) * kTen[decimals];   // a whole number below 1e9
    } else if (shift >= 128) {
        scaled = 0;                                // far below half a unit
    } else {
        scaled = ShiftRounded(Multiply(m, kTen[decimals]), shift);
    }
    const bool zero = scaled == 0;   // a minus sign only before a digit other than 0
    // Whole part and decimals each below 2^32 (the whole below 1e9 and one
    // more for rounding up): the digits from the right, two at a time, in
    // 32 bits, which the device's processor divides cheaply by constants.
    // (Six decimals, the POI file's, divide by a constant: no division.)
    uint32_t whole = (uint32_t)(decimals == 6 ? scaled / 1000000 : scaled / kTen[decimals]);
    uint32_t part = (uint32_t)(scaled - whole * kTen[decimals]);
    static const char kPairs[] =
        "0001020304050607080910111213141516171819202122232425262728293031323334353637383940414243444546474849"
        "5051525354555657585960616263646566676869707172737475767778798081828384858687888990919293949596979899";
    Char digits[kDegreesChars];
    Char* p = digits + kDegreesChars - 1;
    *p = 0;
    int left = decimals;
    for (; left >= 2; left -= 2, part /= 100) {
        const char* pair = kPairs + 2 * (part % 100);
        *--p = (Char)pair[1];
        *--p = (Char)pair[0];
    }
    if (left == 1)
        *--p = (Char)('0' + part);
    if (decimals > 0)
        *--p = '.';
    for (; whole >= 100; whole /= 100) {
        const char* pair = kPairs + 2 * (whole % 100);
        *--p = (Char)pair[1];
        *--p = (Char)pair[0];
    }
    if (whole >= 10) {
        *--p = (Char)kPairs[2 * whole + 1];
        *--p = (Char)kPairs[2 * whole];
    } else {
        *--p = (Char)('0' + whole);
    }
    if (std::signbit(value) && !zero)
        *--p = '-';
    const size_t n = (size_t)(digits + kDegreesChars - 1 - p);
    std::memcpy(out, p, (n + 1) * sizeof(Char));
    return n;
}

}  // namespace

size_t FormatDegreesTo(double value, int decimals, wchar_t* out)
{
    return Format(value, decimals, out);
}

size_t FormatDegreesTo(double value, int decimals, char* out)
{
    return Format(value, decimals, out);
}

std::wstring FormatDegrees(double value, int decimals)
{
    wchar_t text[kDegreesChars];
    const size_t n = FormatDegreesTo(value, decimals, text);
    return std::wstring(text, n);
}
