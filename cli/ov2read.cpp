// OV2, the POI records of another family of navigation devices: a type
// byte, then (but for type 1) the record's length in four bytes, little
// endian, counting the whole record. Types 2 and 3 hold a place: longitude
// and latitude in 1/100,000 degrees, four bytes each, then a name ended by
// a zero (type 3 has more after it). Type 0 is a deleted record and type 1
// a skipper (21 bytes: a bounding box over the records after it): both are
// passed over. A record that cannot be is reported with its byte offset.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "cli/placeread.h"
#include "text/cp1252.h"
#include "text/fileio.h"
#include "text/utf8.h"

namespace {

constexpr size_t kSkipperBytes = 21;
// Type, length, longitude and latitude: what a place has before its name.
constexpr size_t kPlaceHead = 13;
// A name's bytes kept: more than a line of the list shows.
constexpr size_t kNameBytes = 4 * kGpxFieldUnits;

int32_t Le32(const unsigned char* p)
{
    return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
}

// The name's bytes as text: UTF-8 where they are valid UTF-8, else
// Windows-1252.
void NameOf(const unsigned char* b, size_t n, GpxPoint* p)
{
    bool utf8 = true;
    for (size_t i = 0; i < n && utf8;) {
        uint32_t cp;
        const int l = Utf8SequenceAt(b + i, n - i, &cp);
        utf8 = l > 0;
        i += l > 0 ? (size_t)l : 1;
    }
    size_t& len = p->textLen[kGpxName];
    len = 0;
    if (utf8) {
        bool full = false;
        AppendUtf8(p->text[kGpxName], &len, &full, kGpxFieldUnits, (const char*)b, n);
        return;
    }
    for (size_t i = 0; i < n && len < kGpxFieldUnits; i++)
        p->text[kGpxName][len++] = (wchar_t)Cp1252ToUnicode(b[i]);
}

// Reads n bytes, or fewer at the end; false when a read failed.
bool Get(FILE* f, unsigned char* to, size_t n, size_t* got)
{
    *got = std::fread(to, 1, n, f);
    return !std::ferror(f);
}

// Passes over n bytes; false when the file ends (or fails) first.
bool Skip(FILE* f, unsigned long long n)
{
    unsigned char sink[4096];
    while (n > 0) {
        const size_t want = n < sizeof sink ? (size_t)n : sizeof sink;
        if (std::fread(sink, 1, want, f) != want)
            return false;
        n -= want;
    }
    return true;
}

}  // namespace

bool ReadOv2Points(const std::wstring& in, const std::wstring& inName, GpxPointSink onPoint, void* pointContext,
                   CheckSink report, void* reportContext, GpxContents* contents)
{
    *contents = GpxContents{};
    FILE* f = OpenFileWide(in.c_str(), "rb");
    if (f == nullptr) {
        ReportUnreadable(report, reportContext, inName);
        return false;
    }
    auto point = std::make_unique<GpxPoint>();
    auto name = std::make_unique<unsigned char[]>(kNameBytes);
    long long at = 0;
    bool ok = true, more = true;
    auto say = [&](long long offset, const std::wstring& message) {
        ok = false;
        more = false;
        return ReportAtByte(report, reportContext, inName, offset, message);
    };
    while (more) {
        unsigned char head[kSkipperBytes];
        size_t got;
        if (!Get(f, head, 1, &got)) {
            say(at, L"cannot read it: a read failed part way");
            break;
        }
        if (got == 0)
            break;   // the end, between records
        const unsigned type = head[0];
        if (type > 3) {
            say(at, L"a record of type " + std::to_wstring(type) +
                        L", which OV2 does not have; nothing after it can be read safely");
            break;
        }
        const size_t headBytes = type == 1 ? kSkipperBytes : type == 0 ? 5 : kPlaceHead;
        if (!Get(f, head + 1, headBytes - 1, &got) || got != headBytes - 1) {
            say(at, L"a record of type " + std::to_wstring(type) + L" cut off by the end of the file");
            break;
        }
        if (type == 1) {   // a skipper: the records it covers follow it
            at += (long long)kSkipperBytes;
            continue;
        }
        const uint32_t length = (uint32_t)Le32(head + 1);
        if (length < 5) {
            say(at, L"a record of type " + std::to_wstring(type) + L" whose length " + std::to_wstring(length) +
                        L" does not even cover its own head; nothing after it can be read safely");
            break;
        }
        if (length < headBytes + (type == 0 ? 0 : 1)) {
            // Too short for a place, yet its end is known: the next
            // record starts there.
            point->line = 0;
            point->offset = at;
            point->problem = L"a place whose length " + std::to_wstring(length) + L" is too short for one";
            point->textLen[kGpxName] = 0;
            contents->points[kGpxWaypoints]++;
            if (!onPoint(pointContext, *point) || !SeekFile(f, at + length, SEEK_SET)) {
                ok = false;
                break;
            }
            at += length;
            continue;
        }
        const unsigned long long rest = length - headBytes;
        if (type == 0) {   // deleted
            if (!Skip(f, rest)) {
                say(at, L"a deleted record whose length " + std::to_wstring(length) + L" runs past the end of the file");
                break;
            }
            at += length;
            continue;
        }
        const size_t keep = rest < kNameBytes ? (size_t)rest : kNameBytes;
        if (!Get(f, name.get(), keep, &got) || got != keep || !Skip(f, rest - keep)) {
            say(at, L"a place whose length " + std::to_wstring(length) + L" runs past the end of the file");
            break;
        }
        GpxPoint& p = *point;
        p.line = 0;
        p.offset = at;
        p.problem.clear();
        p.lon = Le32(head + 5) / 100000.0;
        p.lat = Le32(head + 9) / 100000.0;
        const unsigned char* end = (const unsigned char*)std::memchr(name.get(), 0, keep);
        NameOf(name.get(), end != nullptr ? (size_t)(end - name.get()) : keep, &p);
        if (end == nullptr && keep == rest)
            p.problem = L"a place whose name has no end within its record";
        else {
            char lat[16], lon[16];
            const int latLen = std::snprintf(lat, sizeof lat, "%.5f", p.lat);
            const int lonLen = std::snprintf(lon, sizeof lon, "%.5f", p.lon);
            CheckRange(&p, lat, (size_t)latLen, lon, (size_t)lonLen);
        }
        contents->points[kGpxWaypoints]++;
        if (!onPoint(pointContext, p)) {
            ok = false;
            break;
        }
        at += length;
    }
    std::fclose(f);
    contents->gpxRoot = true;
    return ok;
}
