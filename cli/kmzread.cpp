// KMZ: a ZIP whose doc.kml (else its first .kml) is read as KML while it
// inflates, never unpacked to disk. minizip reads the ZIP through our own
// file access, so that any file name opens, on every system.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwctype>

#include <minizip/unzip.h>

#include "cli/kmlread.h"
#include "cli/placeread.h"
#include "text/fileio.h"

namespace {

// More KML than any POI collection holds: a member that says it inflates
// to more, or does, is refused, so that a ZIP bomb ends in seconds.
constexpr unsigned long long kMostInflated = 1ull << 30;
// A member's name kept to tell doc.kml; longer names are read cut.
constexpr size_t kMemberName = 512;

voidpf ZCALLBACK OpenZip(voidpf, const void* path, int mode)
{
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ)
        return nullptr;   // read alone
    return OpenFileWide((const wchar_t*)path, "rb");
}

uLong ZCALLBACK ReadZip(voidpf, voidpf stream, void* buf, uLong size)
{
    return (uLong)std::fread(buf, 1, size, (FILE*)stream);
}

uLong ZCALLBACK WriteZip(voidpf, voidpf, const void*, uLong)
{
    return 0;
}

ZPOS64_T ZCALLBACK TellZip(voidpf, voidpf stream)
{
    const long long at = TellFile((FILE*)stream);
    return at < 0 ? (ZPOS64_T)-1 : (ZPOS64_T)at;
}

long ZCALLBACK SeekZip(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    const int whence = origin == ZLIB_FILEFUNC_SEEK_CUR   ? SEEK_CUR
                       : origin == ZLIB_FILEFUNC_SEEK_END ? SEEK_END
                                                          : SEEK_SET;
    return SeekFile((FILE*)stream, (long long)offset, whence) ? 0 : -1;
}

int ZCALLBACK CloseZip(voidpf, voidpf stream)
{
    return std::fclose((FILE*)stream);
}

int ZCALLBACK ErrorZip(voidpf, voidpf stream)
{
    return std::ferror((FILE*)stream);
}

bool EndsWithKml(const char* name)
{
    const size_t n = std::strlen(name);
    if (n < 4)
        return false;
    const char* e = name + n - 4;
    return e[0] == '.' && (e[1] | 0x20) == 'k' && (e[2] | 0x20) == 'm' && (e[3] | 0x20) == 'l';
}

// doc.kml at the top of the ZIP, in any case.
bool IsDocKml(const char* name)
{
    return std::strlen(name) == 7 && EndsWithKml(name) && (name[0] | 0x20) == 'd' && (name[1] | 0x20) == 'o' &&
           (name[2] | 0x20) == 'c';
}

// The member as it inflates, a source of bytes for expat.
struct Member {
    unzFile zip;
    unsigned long long inflated;
    bool closed;   // read to its end and closed, its checksum checked
};

long ReadInflated(XmlSource* source, char* buffer, size_t cap)
{
    Member* m = (Member*)source->context;
    const int got = unzReadCurrentFile(m->zip, buffer, (unsigned)cap);
    if (got < 0) {
        source->failure = L"the ZIP is broken: its KML does not inflate";
        return -1;
    }
    m->inflated += (unsigned)got;
    if (m->inflated > kMostInflated) {
        source->failure = L"its KML inflates to more than " + std::to_wstring(kMostInflated >> 20) +
                          L" MiB, more than convert reads (a ZIP bomb?)";
        return -1;
    }
    if (got == 0 && !m->closed) {
        // At the end the checksum is checked as the member is closed.
        m->closed = true;
        if (unzCloseCurrentFile(m->zip) == UNZ_CRCERROR) {
            source->failure = L"the ZIP is broken: its KML does not match its checksum";
            return -1;
        }
    }
    return got;
}

// Reads the ZIP's current member as KML.
bool ReadMember(unzFile zip, const unz_file_info64& info, const std::wstring& inName, GpxPoints which,
                GpxPointSink onPoint, void* pointContext, CheckSink report, void* reportContext,
                GpxContents* contents)
{
    *contents = GpxContents{};
    if (info.uncompressed_size > kMostInflated) {
        ReportAt(report, reportContext, inName, 0,
                 L"cannot read it: its KML inflates to " + std::to_wstring(info.uncompressed_size >> 20) +
                     L" MiB, more than convert reads (a ZIP bomb?)");
        return false;
    }
    if (unzOpenCurrentFile(zip) != UNZ_OK) {
        ReportAt(report, reportContext, inName, 0,
                 L"cannot read it: the ZIP is broken, or its KML is stored in a way convert does not read");
        return false;
    }
    Member member = {zip, 0, false};
    XmlSource source;
    source.context = &member;
    source.read = ReadInflated;
    const bool read = ReadKmlFrom(&source, inName, which, onPoint, pointContext, report, reportContext, contents);
    if (!member.closed)
        unzCloseCurrentFile(zip);   // left part way
    return read;
}

}  // namespace

bool ReadKmzPoints(const std::wstring& in, const std::wstring& inName, GpxPoints which, GpxPointSink onPoint,
                   void* pointContext, CheckSink report, void* reportContext, GpxContents* contents)
{
    *contents = GpxContents{};
    FILE* probe = OpenFileWide(in.c_str(), "rb");
    if (probe == nullptr) {
        ReportUnreadable(report, reportContext, inName);
        return false;
    }
    std::fclose(probe);
    zlib_filefunc64_def io = {OpenZip, ReadZip, WriteZip, TellZip, SeekZip, CloseZip, ErrorZip, nullptr};
    unzFile zip = unzOpen2_64(in.c_str(), &io);
    if (zip == nullptr) {
        ReportAt(report, reportContext, inName, 0, L"cannot read it: not a ZIP, or a broken one (a KMZ is a ZIP)");
        return false;
    }
    // doc.kml first, else the first KML; where the one read holds no
    // place or line at all (it links to the others, as GDAL writes a
    // KMZ), the other KML in the ZIP's order.
    int members = 0;
    bool read = true;
    char name[kMemberName + 1];
    for (int round = 0; round < 2 && read; round++) {
        for (int r = unzGoToFirstFile(zip); r == UNZ_OK && read; r = unzGoToNextFile(zip)) {
            unz_file_info64 info;
            if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) {
                read = false;
                ReportAt(report, reportContext, inName, 0, L"cannot read it: the ZIP is broken");
                break;
            }
            name[kMemberName] = '\0';
            if (!EndsWithKml(name) || IsDocKml(name) != (round == 0))
                continue;
            members++;
            GpxContents these;
            read = ReadMember(zip, info, inName, which, onPoint, pointContext, report, reportContext, &these);
            for (int k = 0; k < 3; k++)
                contents->points[k] += these.points[k];
            contents->gpxRoot = contents->gpxRoot || these.gpxRoot;
            contents->linesEither = true;
            if (round == 0 || contents->points[kGpxWaypoints] + contents->points[kGpxRoutePoints] > 0)
                break;
        }
        if (contents->points[kGpxWaypoints] + contents->points[kGpxRoutePoints] > 0)
            break;
    }
    if (read && members == 0) {
        read = false;
        ReportAt(report, reportContext, inName, 0, L"no KML in it (a KMZ holds doc.kml); left as it was");
    }
    unzClose(zip);
    return read;
}
