/*
 * Maps characters to and from Windows-1252 bytes, and tracks whether the Windows-1252 bytes of a
 * file's texts would also read as valid UTF-8. CheckCharacter turns each character into its byte
 * and feeds that byte to the Utf8Pending state of a Cp1252Utf8Check. Because that state is shared,
 * Cp1252CheckText and Cp1252CheckUtf8 calls can alternate in the order the texts are written.
 * Cp1252ReadsAsUtf8 then gives the verdict.
 */
#include "text/cp1252.h"

namespace {

const uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

uint32_t Cp1252ToUnicode(unsigned char byte)
{
    // Only bytes 0x80..0x9F go through the table; every other byte is its own code point, so 0xE9
    // gives U+00E9.
    return byte >= 0x80 && byte < 0xA0 ? kCp1252High[byte - 0x80] : byte;
}

int Cp1252Byte(uint32_t c)
{
    // The two identity ranges are tested first, and anything else is searched among the 32 table
    // entries. This makes Cp1252Byte(Cp1252ToUnicode(b)) equal b for every byte b.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return (int)c;
    for (int b = 0x80; b < 0xA0; b++)
        if (kCp1252High[b - 0x80] == c)
            return b;
    return -1;
}

bool TextFitsCp1252(const wchar_t* text)
{
    for (; *text != L'\0'; text++)
        if (Cp1252Byte((uint32_t)*text) < 0)
            return false;
    return true;
}

namespace {

// Adds the Windows-1252 byte of one character; false once one has none.
bool CheckCharacter(Cp1252Utf8Check* check, uint32_t c)
{
    const int byte = Cp1252Byte(c);
    if (byte < 0) {
        check->unfit = true;
        return false;
    }
    // The invalid flag is never cleared, so from this point on bytes are no longer fed to
    // Utf8Feed.
    if (check->invalid)
        return true;   // only whether the rest fits matters now
    check->sawHigh = check->sawHigh || byte >= 0x80;
    unsigned char first;
    if (Utf8Feed(&check->pending, (unsigned char)byte, &first) < 0)
        check->invalid = true;
    return true;
}

}  // namespace

void Cp1252CheckText(Cp1252Utf8Check* check, const wchar_t* text)
{
    for (; *text != L'\0' && !check->unfit; text++) {
        // ASCII is skipped only between sequences, because inside a sequence it must still reach
        // Utf8Feed. The unsigned test accepts 1..0x7F and stops at NUL, since 0 - 1 wraps around.
        if (check->pending.count == 0) {
            // ASCII between sequences: both read it alike.
            while ((uint32_t)*text - 1 < 0x7F)
                text++;
            if (*text == L'\0')
                break;
        }
        if (!CheckCharacter(check, (uint32_t)*text))
            return;
    }
}

void Cp1252CheckUtf8(Cp1252Utf8Check* check, const unsigned char* s, size_t n)
{
    for (size_t i = 0; i < n && !check->unfit;) {
        // Once the bytes are invalid, ASCII is skipped even in the middle of a sequence.
        if (check->pending.count == 0 || check->invalid) {
            i += AsciiPrefix(s + i, n - i);   // ASCII between sequences: both read it alike
            if (i == n)
                break;
        }
        if (check->invalid && Latin1LetterAt(s, i, n) >= 0) {
            i += 2;   // only fitting matters now, and these fit
            continue;
        }
        uint32_t c;
        const int l = Utf8SequenceAt(s + i, n - i, &c);
        if (l <= 0) {   // not the valid UTF-8 asked for: no character fits
            check->unfit = true;
            return;
        }
        i += (size_t)l;
        if (!CheckCharacter(check, c))
            return;
    }
}

size_t Utf8ToCp1252(unsigned char* s, size_t n)
{
    // Writing never gets ahead of reading, because each output byte consumes at least one input
    // byte. For example, C3 A9 becomes E9, which leaves w one behind i.
    size_t i = AsciiPrefix(s, n), w = i;   // most text: nothing to do
    while (i < n) {
        if (s[i] < 0x80) {
            s[w++] = s[i++];
            continue;
        }
        const int letter = Latin1LetterAt(s, i, n);
        if (letter >= 0) {
            s[w++] = (unsigned char)letter;
            i += 2;
            continue;
        }
        uint32_t c;
        const int l = Utf8SequenceAt(s + i, n - i, &c);
        // A sequence that does not decode, or a character with no byte, becomes '?'; an
        // undecodable sequence advances by one byte.
        const int byte = l > 0 ? Cp1252Byte(c) : -1;
        s[w++] = byte < 0 ? '?' : (unsigned char)byte;   // none, as promised
        i += l > 0 ? (size_t)l : 1;
    }
    return w;
}

bool Cp1252ReadsAsUtf8(const Cp1252Utf8Check* check)
{
    return !check->unfit && !check->invalid && check->pending.count == 0 && check->sawHigh;
}
