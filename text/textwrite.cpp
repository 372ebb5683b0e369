#include "text/textwrite.h"

#include <cstdint>
#include <cstring>

#include "text/fileio.h"
#include "text/utf8.h"

namespace {

void DrainPending(TextWriter* w)
{
    if (w->pendingBytes > 0 && fwrite(w->pending, 1, w->pendingBytes, w->file) != w->pendingBytes)
        w->failed = true;
    w->pendingBytes = 0;
}

void PutBytes(TextWriter* w, const unsigned char* bytes, size_t n)
{
    if (w->pendingBytes + n > sizeof w->pending)
        DrainPending(w);
    for (size_t i = 0; i < n; i++)
        w->pending[w->pendingBytes++] = bytes[i];
}

void PutChar(TextWriter* w, uint32_t c)
{
    unsigned char b[4];
    if (c == L'\n' && w->crlf) {
        const unsigned char crlf[2] = {'\r', '\n'};
        PutBytes(w, crlf, 2);
        return;
    }
    if (w->encoding == kEncodingCp1252) {
        int byte = Cp1252Byte(c);
        b[0] = (unsigned char)(byte < 0 ? '?' : byte);
        PutBytes(w, b, 1);
        return;
    }
    if (sizeof(wchar_t) == 4 && c >= 0xDC80 && c <= 0xDCFF) {
        // A byte that was no character where it came from (a file name in
        // another character set) goes out as it came in.
        b[0] = (unsigned char)(c - 0xDC00);
        PutBytes(w, b, 1);
        return;
    }
    if (IsHighSurrogate(c) || IsLowSurrogate(c))
        c = 0xFFFD;   // half a surrogate pair is no character
    PutBytes(w, b, PutUtf8(b, c));
}

void FlushPendingHigh(TextWriter* w)
{
    if (w->pendingHigh != 0) {
        PutChar(w, 0xFFFD);
        w->pendingHigh = 0;
    }
}

}  // namespace

bool TextOpenWrite(TextWriter* w, const wchar_t* path, TextEncoding encoding)
{
    w->encoding = encoding == kEncodingCp1252 ? kEncodingCp1252 : kEncodingUtf8;
    w->failed = false;
    w->pendingHigh = 0;
    w->crlf = true;
    w->pendingBytes = 0;
    w->file = OpenFileWide(path, "wb");
    if (w->file == nullptr)
        return false;
    if (w->encoding == kEncodingUtf8) {
        const unsigned char bom[3] = {0xEF, 0xBB, 0xBF};
        PutBytes(w, bom, 3);
    }
    return true;
}

void TextAttachWrite(TextWriter* w, FILE* stream)
{
    w->file = stream;
    w->pendingBytes = 0;
    w->encoding = kEncodingUtf8;
    w->failed = false;
    w->pendingHigh = 0;
    w->crlf = false;
}

void TextAttachFile(TextWriter* w, FILE* stream, TextEncoding encoding)
{
    TextAttachWrite(w, stream);
    w->encoding = encoding == kEncodingCp1252 ? kEncodingCp1252 : kEncodingUtf8;
    w->crlf = true;
    if (w->encoding == kEncodingUtf8) {
        const unsigned char bom[3] = {0xEF, 0xBB, 0xBF};
        PutBytes(w, bom, 3);
    }
}

bool TextRewriteCp1252AsUtf8(FILE* f)
{
    // Each character of Windows-1252 takes one byte or more in UTF-8: the
    // size it grows to first, then the blocks from the last back, each
    // written where it ends up, which is past where it was (all before it
    // grows too), so that no byte is overwritten before it is read.
    static unsigned char in[64 * 1024], out[3 * sizeof in];
    if (std::fflush(f) != 0 || !SeekFile(f, 0, SEEK_SET))
        return false;
    long long size = 0, grown = 3;   // the byte order mark
    for (size_t got; (got = std::fread(in, 1, sizeof in, f)) > 0;) {
        size += (long long)got;
        for (size_t i = 0; i < got; i++)
            if (in[i] >= 0x80)
                grown += (long long)PutUtf8(out, Cp1252ToUnicode(in[i])) - 1;
    }
    if (std::ferror(f))
        return false;
    long long readEnd = size, writeEnd = size + grown;
    while (readEnd > 0) {
        const size_t take = readEnd < (long long)sizeof in ? (size_t)readEnd : sizeof in;
        readEnd -= (long long)take;
        if (!SeekFile(f, readEnd, SEEK_SET) || std::fread(in, 1, take, f) != take)
            return false;
        size_t n = 0;
        for (size_t i = 0; i < take;) {
            const size_t run = AsciiPrefix(in + i, take - i);
            std::memcpy(out + n, in + i, run);
            n += run;
            i += run;
            if (i < take)
                n += PutUtf8(out + n, Cp1252ToUnicode(in[i++]));
        }
        writeEnd -= (long long)n;
        if (!SeekFile(f, writeEnd, SEEK_SET) || std::fwrite(out, 1, n, f) != n)
            return false;
    }
    static const unsigned char kBom[3] = {0xEF, 0xBB, 0xBF};
    return SeekFile(f, 0, SEEK_SET) && std::fwrite(kBom, 1, 3, f) == 3 && std::fflush(f) == 0 &&
           SeekFile(f, 0, SEEK_END);
}

void TextWrite(TextWriter* w, const wchar_t* text)
{
    if (w->file == nullptr)
        return;
    for (; *text != L'\0'; text++) {
        uint32_t c = (uint32_t)*text;
        if (sizeof(wchar_t) == 2 && IsLowSurrogate(c) && w->pendingHigh != 0) {
            // A pair may arrive split between two writes.
            c = JoinSurrogates((uint32_t)w->pendingHigh, c);
            w->pendingHigh = 0;
            PutChar(w, c);
            continue;
        }
        if (c < 0x80 && c != L'\n' && w->pendingHigh == 0) {
            // A run of ASCII, the same bytes in both encodings: most of
            // any text, copied without a test of each character's kind.
            size_t n = w->pendingBytes;   // kept in a register: stores of bytes may alias it
            for (;;) {
                if (n == sizeof w->pending) {
                    w->pendingBytes = n;
                    DrainPending(w);
                    n = 0;
                }
                w->pending[n++] = (unsigned char)c;
                c = (uint32_t)text[1];
                if (c - 1 >= 0x7F || c == L'\n')
                    break;   // NUL, beyond ASCII or a line feed
                text++;
            }
            w->pendingBytes = n;
            continue;
        }
        FlushPendingHigh(w);
        if (sizeof(wchar_t) == 2 && IsHighSurrogate(c)) {
            w->pendingHigh = (wchar_t)c;
            continue;
        }
        PutChar(w, c);
    }
}

void TextWriteBytes(TextWriter* w, const unsigned char* bytes, size_t n)
{
    if (w->file == nullptr)
        return;
    FlushPendingHigh(w);
    if (w->pendingBytes + n > sizeof w->pending)
        DrainPending(w);
    if (n > sizeof w->pending) {
        if (std::fwrite(bytes, 1, n, w->file) != n)
            w->failed = true;
        return;
    }
    std::memcpy(w->pending + w->pendingBytes, bytes, n);
    w->pendingBytes += n;
}

bool TextFlush(TextWriter* w)
{
    if (w->file == nullptr)
        return false;
    FlushPendingHigh(w);
    DrainPending(w);
    if (fflush(w->file) != 0 || ferror(w->file))
        w->failed = true;
    return !w->failed;
}

bool TextCloseWrite(TextWriter* w)
{
    if (w->file == nullptr)
        return false;
    TextFlush(w);   // a failure stays recorded in w->failed
    if (fclose(w->file) != 0)
        w->failed = true;
    w->file = nullptr;
    return !w->failed;
}
