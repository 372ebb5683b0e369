/*
 * Tells a place file's format and hands the file to that format's reader; the helpers below are
 * shared by those readers. FormatOfName guesses from the extension, and FormatOfInput checks that
 * guess against the file's first bytes. The byte checks run in a set order: a ZIP signature, then
 * an OV2 record head, then an XML root element, then a JSON brace, and finally a plain-text
 * fallback to CSV. The readers share decimal parsing, range checks, UTF-8 appending into
 * fixed-size name fields and byte-offset reports.
 */
#include "cli/placeread.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwctype>

#include "search/number.h"
#include "text/fileio.h"
#include "text/utf8.h"

namespace {

// A number's characters read without taking memory: more than any
// coordinate a program writes.
constexpr size_t kDecimalChars = 64;
// Bytes looked at to tell a file's format: room for an XML declaration,
// comments and a DOCTYPE before the root element.
constexpr size_t kSniffBytes = 4096;

// True only when the first n bytes hold all of with; input shorter than with never matches.
bool Starts(const unsigned char* p, size_t n, const char* with)
{
    const size_t l = std::strlen(with);
    return n >= l && std::memcmp(p, with, l) == 0;
}

// Unsigned little endian: the bytes 15 00 00 00 give 21.
uint32_t Le32(const unsigned char* p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// The root element's name among the first bytes of XML: GPX or KML, with
// or without a prefix; kFormatUnknown where it is neither or not there.
PlaceFormat XmlRoot(const unsigned char* p, size_t n)
{
    // Passes over the XML declaration, comments and a DOCTYPE (a '<' followed by '?' or '!'); the
    // first real element decides, so the loop returns on its first match.
    for (size_t i = 0; i + 1 < n; i++) {
        if (p[i] != '<' || p[i + 1] == '?' || p[i + 1] == '!')
            continue;
        size_t e = i + 1;
        // The name ends at white space, '>' or '/'; a name that runs to the end of the bytes is
        // taken as cut there.
        while (e < n && p[e] != ' ' && p[e] != '>' && p[e] != '\t' && p[e] != '\r' && p[e] != '\n' && p[e] != '/')
            e++;
        const char* name = (const char*)p + i + 1;
        // Only the local part counts, so "gpx:gpx" is GPX; the compare is case-sensitive, so "GPX"
        // is unknown.
        const char* colon = (const char*)std::memchr(name, ':', e - i - 1);
        const char* local = colon != nullptr ? colon + 1 : name;
        const size_t len = (size_t)((const char*)p + e - local);
        if (len == 3 && std::memcmp(local, "gpx", 3) == 0)
            return kFormatGpx;
        if (len == 3 && std::memcmp(local, "kml", 3) == 0)
            return kFormatKml;
        return kFormatUnknown;
    }
    return kFormatUnknown;
}

}  // namespace

PlaceFormat FormatOfName(const wchar_t* path)
{
    const wchar_t* dot = std::wcsrchr(path, L'.');
    const wchar_t* slash = std::wcsrchr(path, L'/');
    // A dot before the last '/' belongs to a folder; wcslen(dot) counts the dot, so extensions of
    // more than seven letters are unknown, and ext[9] always holds the rest with its terminator.
    if (dot == nullptr || (slash != nullptr && slash > dot) || std::wcslen(dot) > 8)
        return kFormatUnknown;
    // Zero-filled, so the copied letters are always terminated.
    wchar_t ext[9] = {};
    for (size_t i = 0; dot[1 + i] != L'\0'; i++)
        ext[i] = (wchar_t)std::towlower(dot[1 + i]);
    static const struct { const wchar_t* ext; PlaceFormat format; } kExtensions[] = {
        {L"asc", kFormatPoi}, {L"gpx", kFormatGpx},     {L"kml", kFormatKml},     {L"kmz", kFormatKmz},
        {L"geojson", kFormatGeoJson}, {L"json", kFormatGeoJson}, {L"csv", kFormatCsv}, {L"ov2", kFormatOv2},
    };
    for (const auto& e : kExtensions)
        if (std::wcscmp(ext, e.ext) == 0)
            return e.format;
    return kFormatUnknown;
}

PlaceFormat FormatOfInput(const std::wstring& in, PlaceFormat byName)
{
    // A POI file named as such is trusted to its name, without reading it.
    if (byName == kFormatPoi)
        return byName;
    FILE* f = OpenFileWide(in.c_str(), "rb");
    // A file that will not open keeps the name's guess.
    if (f == nullptr)
        return byName;   // the reader says why it does not open
    unsigned char head[kSniffBytes];
    const size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    // A ZIP local header signature means KMZ; this test comes before every other.
    if (Starts(head, n, "PK\x03\x04"))
        return kFormatKmz;
    // OV2's first record: a type byte no text starts with, and a length
    // that type can have.
    if (n >= 5 && head[0] <= 3) {
        const uint32_t length = Le32(head + 1);
        // A skipper needs its 21 bytes, and other types need at least 5 and less than 1<<24. For
        // example, 02 1A 00 00 00 is type 2 with length 26, so the file is OV2.
        if ((head[0] == 1 && length >= 21) || (head[0] != 1 && length >= 5 && length < (1u << 24)))
            return kFormatOv2;
    }
    // A UTF-8 byte order mark is passed over before the white space.
    size_t at = Starts(head, n, "\xEF\xBB\xBF") ? 3 : 0;
    while (at < n && (head[at] == ' ' || head[at] == '\t' || head[at] == '\r' || head[at] == '\n'))
        at++;
    if (at < n && head[at] == '<') {
        const PlaceFormat root = XmlRoot(head + at, n - at);
        // XML whose root is neither GPX nor KML falls back to the name's guess.
        return root != kFormatUnknown ? root : byName;
    }
    if (at < n && head[at] == '{')
        return kFormatGeoJson;
    // Only when the name gave nothing and the file is not empty; an empty file of unknown name
    // stays unknown.
    if (byName == kFormatUnknown && n > 0)
        return kFormatCsv;   // text of no other kind: a table
    return byName;
}

const wchar_t* FormatWords(PlaceFormat format)
{
    switch (format) {
    case kFormatPoi: return L"POI file";
    case kFormatGpx: return L"GPX";
    case kFormatKml: return L"KML";
    case kFormatKmz: return L"KMZ";
    case kFormatGeoJson: return L"GeoJSON";
    case kFormatCsv: return L"CSV";
    case kFormatOv2: return L"OV2";
    case kFormatUnknown: break;
    }
    return L"unknown";
}

bool ReadPlaces(PlaceFormat format, const std::wstring& in, const std::wstring& inName, GpxPoints which,
                GpxPointSink onPoint, void* pointContext, CheckSink report, void* reportContext,
                GpxContents* contents)
{
    // Any format not listed, kFormatGpx among them, goes to the GPX reader; the CSV and OV2
    // readers take no which.
    switch (format) {
    case kFormatKml:
        return ReadKmlPoints(in, inName, which, onPoint, pointContext, report, reportContext, contents);
    case kFormatKmz:
        return ReadKmzPoints(in, inName, which, onPoint, pointContext, report, reportContext, contents);
    case kFormatGeoJson:
        return ReadGeoJsonPoints(in, inName, which, onPoint, pointContext, report, reportContext, contents);
    case kFormatCsv:
        return ReadCsvPoints(in, inName, onPoint, pointContext, report, reportContext, contents);
    case kFormatOv2:
        return ReadOv2Points(in, inName, onPoint, pointContext, report, reportContext, contents);
    default:
        return ReadGpxPoints(in, inName, which, onPoint, pointContext, report, reportContext, contents);
    }
}

bool ReadDecimal(const char* s, size_t n, double* out, bool decimalComma)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (n > 0 && blank(*s)) {
        s++;
        n--;
    }
    while (n > 0 && blank(s[n - 1]))
        n--;
    // A field of only blanks is no number.
    if (n == 0)
        return false;
    // Decimals only: strtod's hexadecimal, "inf" and "nan" are no position.
    // A number longer than any coordinate is read all the same.
    char small[kDecimalChars + 1];
    std::string large;
    char* text = small;
    // Longer than 64 characters: the copy goes to the heap instead of the stack buffer.
    if (n > kDecimalChars) {
        large.resize(n);
        text = &large[0];
    }
    // The characters of a decimal: digits, point, signs, exponent.
    static const struct Decimal {
        bool is[256];
        // Built once, on first use, as a function-local static.
        Decimal() : is()
        {
            for (const char* c = "0123456789.-+eE"; *c != '\0'; c++)
                is[(unsigned char)*c] = true;
        }
    } kDecimal;
    bool comma = false;
    for (size_t i = 0; i < n; i++) {
        char c = s[i];
        // With decimalComma, only the first comma becomes a point: "12,5" reads as 12.5, and a
        // second comma fails the table test below.
        if (c == ',' && decimalComma && !comma) {
            comma = true;
            c = '.';
        }
        // Any other character refuses the whole field, for example the 'x' of "0x1A" or the
        // letters of "inf".
        if (!kDecimal.is[(unsigned char)c])
            return false;
        text[i] = c;
    }
    text[n] = '\0';
    // The search's own number reader: correctly rounded, as strtod, and
    // quick for short decimals.
    char* end;
    *out = ParseNumber(text, &end);
    // The whole text must be consumed and the result finite, so "1.2.3" and "1e999" both fail.
    return *end == '\0' && std::isfinite(*out);
}

std::wstring Shown(const char* s, size_t n)
{
    std::wstring shown;
    // At most 40 characters are shown, and bytes outside printable ASCII become '?'.
    for (size_t i = 0; i < n && shown.size() < 40; i++)
        shown += (unsigned char)s[i] >= 0x20 && (unsigned char)s[i] < 0x7F ? (wchar_t)s[i] : L'?';
    return shown;
}

void CheckRange(GpxPoint* point, const char* latText, size_t latLen, const char* lonText, size_t lonLen)
{
    // A problem found earlier is kept. Latitude is checked first, so only one of the two is
    // reported: a latitude of 91.5 gives "latitude 91.5 beyond ±90".
    if (!point->problem.empty())
        return;
    if (std::fabs(point->lat) > 90)
        point->problem = L"latitude " + Shown(latText, latLen) + L" beyond \u00b190";
    else if (std::fabs(point->lon) > 180)
        point->problem = L"longitude " + Shown(lonText, lonLen) + L" beyond \u00b1180";
}

void AppendUtf8(wchar_t* to, size_t* len, bool* full, size_t cap, const char* s, size_t n)
{
    const unsigned char* p = (const unsigned char*)s;
    const unsigned char* end = p + n;
    while (p < end && !*full) {
        // Copies ASCII up to the room left; full is set only when the room ran out with ASCII
        // still to come.
        if (*p < 0x80) {   // a run of ASCII, most of any name
            size_t n = *len;
            const unsigned char* stop = p + (cap - n < (size_t)(end - p) ? cap - n : (size_t)(end - p));
            while (p < stop && *p < 0x80)
                to[n++] = (wchar_t)*p++;
            *len = n;
            if (p < end && *p < 0x80)
                *full = true;   // no room for the next
            continue;
        }
        uint32_t cp;
        int l = Utf8SequenceAt(p, (size_t)(end - p), &cp);
        // An invalid sequence becomes U+FFFD and consumes one byte.
        if (l <= 0) {   // the parsers give valid UTF-8; keep going whatever
            cp = 0xFFFD;
            l = 1;
        }
        p += l;
        // With a 2-byte wchar_t, a code point above U+FFFF takes a surrogate pair; a character
        // that does not fit whole is not written, and full is set.
        const size_t units = sizeof(wchar_t) == 2 && cp > 0xFFFF ? 2 : 1;
        if (*len + units > cap) {
            *full = true;
            break;
        }
        *len += PutWide(to + *len, cp);
    }
}

void AppendNameUtf8(GpxPoint* point, const char* s, size_t n)
{
    // Bytes beyond kGpxFieldBytes are dropped without notice.
    const size_t room = kGpxFieldBytes - point->nameUtf8Len;
    const size_t take = n < room ? n : room;
    std::memcpy(point->nameUtf8 + point->nameUtf8Len, s, take);
    point->nameUtf8Len += take;
}

bool ReportAtByte(CheckSink sink, void* context, const std::wstring& name, long long offset,
                  const std::wstring& message)
{
    // Gives "name: byte 123: message"; the sink's result is returned so that callers can stop.
    return sink(context, name + L": byte " + std::to_wstring(offset) + L": " + message + L"\n");
}

bool ReportUnreadable(CheckSink sink, void* context, const std::wstring& name)
{
    ReportAt(sink, context, name, 0, L"cannot read it (missing, a folder, not a regular file, or not readable)");
    return false;
}
