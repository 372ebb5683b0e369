#include "cli/poiname.h"

#include <cstdint>
#include <cstring>
#include <cwchar>

#include "cli/convert.h"
#include "cli/placeread.h"
#include "text/utf8.h"

namespace {

// The text of field f: wide as a reader kept it, or the name it kept as
// UTF-8 made wide into scratch (kGpxFieldUnits + 1).
const wchar_t* FieldText(const GpxPoint& g, int f, wchar_t* scratch, size_t* len)
{
    if (f == kGpxName && g.nameUtf8 != nullptr) {
        *len = 0;
        bool full = false;
        AppendUtf8(scratch, len, &full, kGpxFieldUnits, g.nameUtf8, g.nameUtf8Len);
        return scratch;
    }
    *len = g.textLen[f];
    return g.text[f];
}

// The name tidied into name (kGpxFieldUnits + 1), uncut; its length.
size_t PoiName(const GpxPoint& g, wchar_t* name)
{
    wchar_t scratch[kGpxFieldUnits + 1];
    for (int f = 0; f < kGpxFields; f++) {
        size_t e;
        const wchar_t* t = FieldText(g, f, scratch, &e);
        size_t n = 0;
        // Printable text, the common case, is taken as it is.
        size_t plain = 0;
        while (plain < e && ((uint32_t)t[plain] - 0x20 < 0x5F ? t[plain] != L'"' : (uint32_t)t[plain] >= 0xA0))
            plain++;
        std::wmemcpy(name, t, plain);
        n = plain;
        for (size_t i = plain; i < e; i++) {
            const wchar_t c = t[i];
            if (c == L'\n' || c == L'\r') {
                while (n > 0 && name[n - 1] == L' ')
                    n--;
                while (i + 1 < e && IsBlank(t[i + 1]))
                    i++;
                name[n++] = L' ';
            } else if (c == L'"') {
                name[n++] = L'\'';
            } else if ((unsigned)c < 0x20 || c == 0x7F || ((unsigned)c >= 0x80 && (unsigned)c < 0xA0)) {
                name[n++] = L' ';
            } else {
                name[n++] = c;
            }
        }
        // Trimmed once control characters are spaces: what a round trip
        // through GPX would trim.
        size_t b = 0;
        while (b < n && name[b] == L' ')
            b++;
        while (n > b && name[n - 1] == L' ')
            n--;
        if (b == n)
            continue;
        std::wmemmove(name, name + b, n - b);
        name[n - b] = L'\0';
        return n - b;
    }
    name[0] = L'\0';
    return 0;
}

// Text that neither the trim nor the cut changes: not empty, no blank at
// either end, at most room bytes (so at most room units).
bool UncutUntrimmed(const unsigned char* s, size_t n, size_t room)
{
    return n > 0 && n <= room && s[0] != ' ' && s[n - 1] != ' ';
}

// UTF-8 that the tidying and the cut leave as it is: printable characters
// but the double quote, UncutUntrimmed. Most names are so and go out byte
// for byte.
bool Untouched(const unsigned char* s, size_t n, size_t room)
{
    if (!UncutUntrimmed(s, n, room) || std::memchr(s, '"', n) != nullptr)
        return false;
    for (size_t i = 0; i < n;) {
        i += PrintablePrefix(s + i, n - i);
        if (i == n)
            break;
        if (Latin1LetterAt(s, i, n) >= 0) {
            i += 2;   // the umlauts and accents of most names
            continue;
        }
        uint32_t cp;
        const int l = Utf8SequenceAt(s + i, n - i, &cp);
        if (l <= 0 || cp < 0xA0)
            return false;   // not UTF-8, or a control character
        i += (size_t)l;
    }
    return true;
}

// Most names of a file in Windows-1252, once the check is past telling
// whether its bytes read as UTF-8: printable ASCII and letters from U+00A0
// to U+00FF, which fit, and nothing to tidy. Written to out in one pass:
// the count of bytes; 0 for any other name, which goes the general way.
size_t CopiedAsCp1252(const unsigned char* s, size_t n, size_t room, unsigned char* out)
{
    if (!UncutUntrimmed(s, n, room))
        return 0;
    size_t w = 0;
    for (size_t i = 0; i < n;) {
        if (i + 8 <= n) {   // eight bytes of ASCII at a time
            const uint64_t word = LoadUnaligned64(s + i);
            if (PrintableWord(word, '"')) {
                std::memcpy(out + w, &word, 8);
                i += 8;
                w += 8;
                continue;
            }
        }
        // else the eight byte by byte
        for (const size_t stop = i + 8 < n ? i + 8 : n; i < stop;) {
            const unsigned c = s[i];
            if (c - 0x20 < 0x5F && c != '"') {
                out[w++] = (unsigned char)c;
                i++;
                continue;
            }
            const int letter = Latin1LetterAt(s, i, n);
            if (letter < 0)
                return 0;
            out[w++] = (unsigned char)letter;
            i += 2;
        }
    }
    return w;
}

}  // namespace

size_t PoiLineName(const GpxPoint& point, size_t room, unsigned char* out, Cp1252Utf8Check* fit, bool cp1252)
{
    const unsigned char* bytes = (const unsigned char*)point.nameUtf8;
    const size_t n = point.nameUtf8Len;
    if (bytes != nullptr && cp1252 && fit->invalid && !fit->unfit) {
        const size_t copied = CopiedAsCp1252(bytes, n, room, out);
        if (copied > 0)
            return copied;
    }
    if (bytes != nullptr && Untouched(bytes, n, room)) {
        std::memcpy(out, bytes, n);
        Cp1252CheckUtf8(fit, out, n);
        return cp1252 && !fit->unfit ? Utf8ToCp1252(out, n) : n;
    }
    wchar_t name[kGpxFieldUnits + 1];
    const size_t length = PoiName(point, name);
    size_t units = 0, keep = 0;
    if (length * 2 <= room)
        keep = length;   // fits even were every character a pair
    for (; keep < length; keep++) {
        const size_t u = ((uint32_t)name[keep] >> 16) != 0 ? 2 : 1;   // beyond U+FFFF: a pair
        const bool pairStart = sizeof(wchar_t) == 2 && IsHighSurrogate((uint32_t)name[keep]);
        if (units + u + (pairStart ? 1 : 0) > room)
            break;
        units += u;
    }
    while (keep > 0 && name[keep - 1] == L' ')
        keep--;   // a cut, too, leaves no blank at the end
    name[keep] = L'\0';
    Cp1252CheckText(fit, name);
    const size_t written = WideToUtf8(name, keep, out);
    return cp1252 && !fit->unfit ? Utf8ToCp1252(out, written) : written;
}
