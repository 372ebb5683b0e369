// wendrik-cli: the proximity search, the distance, the navigation
// position and a check of POI files on the command line, on the same code
// as the dialogs.
#include <cerrno>
#include <cmath>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <memory>
#include <string>
#include <vector>

#include "cli/check.h"
#include "cli/convert.h"
#include "geo/geo.h"
#include "search/nearest.h"
#include "search/number.h"
#include "search/poiline.h"
#include "text/fileio.h"
#include "text/textread.h"
#include "text/textwrite.h"
#include "text/wtext.h"

namespace {

// Printed after the messages for a missing file list, for a wrong argument count and for a wrong
// convert count; to standard error with exit code 2 when no command is given, to standard output
// with 0 for --help or -h.
const char kUsage[] =
    "usage: wendrik-cli near FILE LAT LON\n"
    "       wendrik-cli distance LAT1 LON1 LAT2 LON2\n"
    "       wendrik-cli position X Y\n"
    "       wendrik-cli check [--quiet] FILE...  (options may follow the files)\n"
    "       wendrik-cli convert [--route | --track] IN OUT\n"
    "\n"
    "  near      the five POIs of FILE nearest to LAT, LON (decimal degrees),\n"
    "            as the search dialog's \"suche\" lists them\n"
    "  distance  distance in km, initial bearing in degrees and compass point\n"
    "  position  navigation Mercator metres X, Y (as the registry holds them)\n"
    "            to the latitude and longitude that \"Position\" shows\n"
    "  check     what the device makes of POI files: every line the search\n"
    "            skips and why, positions out of range, duplicates, long lines,\n"
    "            characters the list cannot show (FILE:LINE: message), then a\n"
    "            summary a file; --quiet: the summaries only. Exit code 0 when\n"
    "            the search can use every line, 1 when it skips some, line ends\n"
    "            hide some, or a file cannot be read\n"
    "  convert   places to a POI file (.asc) from GPX (.gpx), KML (.kml), KMZ\n"
    "            (.kmz), GeoJSON (.geojson, .json), CSV (.csv) or OV2 (.ov2):\n"
    "            the waypoints (placemarks, points, rows), with --route the\n"
    "            route points (a tour; in KML and GeoJSON the points of lines),\n"
    "            with --track the track points; or a POI file to GPX, KML or\n"
    "            GeoJSON: its lines as waypoints, with --route one route.\n"
    "            Points left out are reported as FILE:LINE: message (OV2:\n"
    "            FILE: byte N: message). Exit code 0 when every point was\n"
    "            converted, 1 when some were left out or IN cannot be read or\n"
    "            parsed (OUT is then as it was), 2 for wrong arguments\n";

// Everything the search needs, static as in the program: no large stack.
struct CliState {
    TextReader reader;
    NearestSlot slots[kNearestCount];
    Text lineBuf;
    Text path;
    TextWriter out;
    TextWriter err;
};
// The one instance every command uses; Run attaches out and err to stdout and stderr before any
// command runs, so Print and Complain need no setup of their own.
CliState state;

// Messages name files as they were given, whatever their character set.
void Complain(const wchar_t* message, const wchar_t* arg, const wchar_t* after = L"")
{
    // The pieces make one line, "wendrik-cli: MESSAGE ARG AFTER", and err is flushed after each
    // message so that it is not held back in the buffer.
    TextWrite(&state.err, L"wendrik-cli: ");
    TextWrite(&state.err, message);
    TextWrite(&state.err, arg);
    TextWrite(&state.err, after);
    TextWrite(&state.err, L"\n");
    TextFlush(&state.err);
}

int Fail(const wchar_t* what, const wchar_t* arg)
{
    // The ": " makes messages such as "wendrik-cli: not a latitude: 91x"; 2 is the exit code the
    // usage gives for wrong arguments.
    Complain((std::wstring(what) + L": ").c_str(), arg);
    return 2;
}

// A coordinate as the search dialog reads its field: the first 79
// characters, the number at their start. False when there is none, and
// for "inf" and "nan", which are no place.
bool ReadDegrees(const wchar_t* arg, double* value)
{
    wchar_t field[80];
    CopyText(field, CountOf(field), arg);
    wchar_t* end;
    *value = ParseNumber(field, &end);
    // Characters after the number are not checked: only that something was read and that it is
    // finite.
    return end != field && std::isfinite(*value);
}

// Mercator metres as the registry's 4-byte values hold them.
bool ReadMetres(const wchar_t* arg, double* value)
{
    wchar_t* end;
    // errno is cleared first so that an ERANGE from wcstoll on a number beyond long long is seen,
    // not one left from an earlier call.
    errno = 0;
    long long n = std::wcstoll(arg, &end, 10);
    // The range takes both spellings of the same 4 bytes: -1 and 4294967295 both pass and both
    // become -1 metres below. Unlike ReadDegrees, any text after the digits is refused.
    if (end == arg || *end != L'\0' || errno != 0 || n < -2147483648LL || n > 4294967295LL)
        return false;
    // The 4 bytes are signed metres: negative west and south; a number
    // written as the unsigned bytes reads the same.
    *value = (double)(int32_t)(uint32_t)n;
    return true;
}

void Print(const wchar_t* text)
{
    // Buffered in state.out; Run flushes it at the end and turns a failed write into a failing
    // exit code.
    TextWrite(&state.out, text);
}

int Near(wchar_t** args)
{
    double lat, lon;
    // The coordinates are checked before the path, so a bad number is reported as a wrong argument
    // (2) even when FILE is missing as well.
    if (!ReadDegrees(args[1], &lat))
        return Fail(L"not a latitude", args[1]);
    if (!ReadDegrees(args[2], &lon))
        return Fail(L"not a longitude", args[2]);
    if (!PositionHasDistance(lat, lon))
        return Fail(L"no distance can be had from this position", args[1]);
    if (!CopyText(state.path, CountOf(state.path), args[0]))
        return Fail(L"path too long", args[0]);
    wchar_t* parseEnd = nullptr;
    // False here means the file did not open at all, an exit code 1 as for a file that cannot be
    // read, not 2.
    if (!SearchNearest(&state.reader, state.path, lat, lon, state.slots, state.lineBuf, &parseEnd)) {
        Complain(L"cannot read ", args[0], L" (missing, a folder, not a regular file, or not readable)");
        return 1;
    }
    // The search can return true after a read failed partway. Its slots would then hold a partial
    // answer, so nothing is printed.
    if (TextReadFailed(&state.reader)) {
        Complain(L"cannot read ", args[0], L": a read failed part way");
        return 1;
    }
    // Slots still at kSlotEmpty were never filled. A file with fewer places than kNearestCount
    // prints fewer lines, and an empty file prints none with exit code 0.
    for (const NearestSlot& slot : state.slots)
        if (slot.distanceKm < kSlotEmpty)
            Print(slot.text);
    return 0;
}

int Distance(wchar_t** args)
{
    double v[4];
    for (int i = 0; i < 4; i++)
        if (!ReadDegrees(args[i], &v[i]))
            return Fail(L"not a finite number", args[i]);
    double km, bearing;
    ComputeDistanceBearing(v[0], v[1], v[2], v[3], km, bearing);
    // ReadDegrees already refuses inf and nan, so a NaN here comes from the computation itself;
    // the message names only the first argument.
    if (std::isnan(km))
        return Fail(L"numbers too large to give a distance", args[0]);
    wchar_t line[128];
    // Three decimals of km give the distance to the metre; the compass point follows the bearing
    // on the same line.
    std::swprintf(line, CountOf(line), L"%.3f km %.2f %ls\n", km, bearing, CompassPoint(bearing));
    Print(line);
    return 0;
}

int Position(wchar_t** args)
{
    double x, y;
    if (!ReadMetres(args[0], &x))
        return Fail(L"not a whole number of metres", args[0]);
    if (!ReadMetres(args[1], &y))
        return Fail(L"not a whole number of metres", args[1]);
    double lat, lon;
    // X and Y are already signed metres from ReadMetres, e.g. 4294967295 reaches here as -1.
    MercatorToGeo(x, y, lat, lon);
    wchar_t line[128];
    std::swprintf(line, CountOf(line), L"%.6f %.6f\n", lat, lon);
    Print(line);
    return 0;
}

// Each line of the report as it is found; false once the output is gone
// (a closed pipe), which ends the run.
bool PrintReportLine(void*, const std::wstring& line)
{
    // False stops check and convert at once. Both the writer's own failed flag and stdio's error
    // flag count, since either can be the first to see a closed pipe.
    Print(line.c_str());
    return !state.out.failed && std::ferror(stdout) == 0;
}

int Check(int argc, wchar_t** args)
{
    // Options may stand anywhere; "--" ends them.
    bool quiet = false, options = true;
    std::vector<const wchar_t*> files;
    // Only "--" and "--quiet" are options before a "--", and anything else starting "--" is
    // refused. A single "-" or "-x" is taken as a file name, and after "--" even "--quiet" is a
    // file.
    for (int i = 0; i < argc; i++) {
        if (options && std::wcscmp(args[i], L"--") == 0)
            options = false;
        else if (options && std::wcscmp(args[i], L"--quiet") == 0)
            quiet = true;
        else if (options && args[i][0] == L'-' && args[i][1] == L'-')
            return Fail(L"unknown option for check", args[i]);
        else
            files.push_back(args[i]);
    }
    if (files.empty()) {
        std::fprintf(stderr, "wendrik-cli: check takes one or more files\n%s", kUsage);
        return 2;
    }
    int status = 0;
    for (const wchar_t* file : files) {
        // The path given is also the name shown in every message, as typed.
        CheckCounts c = CheckPoiFile(file, file, quiet, PrintReportLine, nullptr);
        // A stopped check means the output is gone. Later files are not checked and the run ends
        // with 1.
        if (c.stopped)
            return 1;
        // Every file is still checked; once any file has lines the search skips, the status stays
        // 1.
        if (CheckFoundLoss(c))
            status = 1;
    }
    return status;
}

std::wstring Counted(long n, const wchar_t* one, const wchar_t* many)
{
    // Counted(1, L"waypoint", L"waypoints") gives "1 waypoint"; 0 and 2 take the plural.
    return std::to_wstring(n) + L" " + (n == 1 ? one : many);
}

int Convert(int argc, wchar_t** args)
{
    bool route = false, track = false, options = true;
    std::vector<const wchar_t*> files;
    // The same option rules as check: "--" ends the options and any other "--" word is refused, so
    // options may stand before or after IN and OUT.
    for (int i = 0; i < argc; i++) {
        if (options && std::wcscmp(args[i], L"--") == 0)
            options = false;
        else if (options && std::wcscmp(args[i], L"--route") == 0)
            route = true;
        else if (options && std::wcscmp(args[i], L"--track") == 0)
            track = true;
        else if (options && args[i][0] == L'-' && args[i][1] == L'-')
            return Fail(L"unknown option for convert", args[i]);
        else
            files.push_back(args[i]);
    }
    if (route && track) {
        std::fprintf(stderr, "wendrik-cli: convert takes --route or --track, not both\n");
        return 2;
    }
    if (files.size() != 2) {
        std::fprintf(stderr, "wendrik-cli: convert takes IN and OUT\n%s", kUsage);
        return 2;
    }
    // The input's format by its name, or by its first bytes where the name
    // has no extension convert knows or lies; the output's by its name.
    const PlaceFormat named = FormatOfName(files[0]), to = FormatOfName(files[1]);
    // An extension the file contradicts gives way to its first bytes, so from can differ from
    // named; the summary says so below.
    const PlaceFormat from = FormatOfInput(files[0], named);
    if (from == kFormatUnknown)
        return Fail(L"not a file name of a format convert reads (.gpx .kml .kmz .geojson .json .csv .ov2 .asc)",
                    files[0]);
    // POI input is the only way to GPX, KML or GeoJSON; every other input must go to a POI file.
    if (from == kFormatPoi) {
        if (to != kFormatGpx && to != kFormatKml && to != kFormatGeoJson)
            return Fail(L"a POI file converts to GPX, KML or GeoJSON (.gpx, .kml, .geojson, .json), not to",
                        files[1]);
        if (track)
            return Fail(L"--track takes the track points of GPX; a POI file has none", files[0]);
    } else {
        if (to != kFormatPoi)
            return Fail(std::wstring(FormatWords(from)).append(L" converts to a POI file (.asc), not to").c_str(),
                        files[1]);
        // CSV and OV2 readers give waypoints only, so either option is refused here rather than
        // converting nothing.
        if ((from == kFormatCsv || from == kFormatOv2) && (route || track))
            return Fail(std::wstring(route ? L"--route" : L"--track")
                            .append(L" takes the points of routes, tracks and lines; ")
                            .append(FormatWords(from))
                            .append(L" holds places alone")
                            .c_str(),
                        files[0]);
    }
    ConvertCounts c;
    std::wstring summary = std::wstring(files[1]) + L": ";
    if (from != kFormatPoi) {
        // The input path is passed twice: once to open and once as the name in messages.
        c = ConvertPlacesToPoi(from, files[0], files[0], files[1],
                               route ? kGpxRoutePoints : track ? kGpxTrackPoints : kGpxWaypoints, PrintReportLine,
                               nullptr);
        // KML, KMZ and GeoJSON readers hand the points of lines to --route and --track alike, so
        // the summary names them "points of lines" for either option.
        const bool lines = from == kFormatKml || from == kFormatKmz || from == kFormatGeoJson;
        summary += route || track ? (lines ? Counted(c.points, L"point of lines", L"points of lines")
                                    : route ? Counted(c.points, L"route point", L"route points")
                                            : Counted(c.points, L"track point", L"track points"))
                                  : Counted(c.points, L"waypoint", L"waypoints");
    } else {
        c = ConvertPoiToMap(to, files[0], files[0], files[1], route, PrintReportLine, nullptr);
        summary += route ? Counted(c.points, L"point of one route", L"points of one route")
                         : Counted(c.points, L"waypoint", L"waypoints");
    }
    summary += L" from " + std::wstring(files[0]);
    // Noted only when the name claimed a known format that the content overrode. A name with no
    // known extension gets no note.
    if (from != named && named != kFormatUnknown)
        summary += std::wstring(L" (read as ") + FormatWords(from) + L")";
    if (c.skipped > 0)
        summary += L", " + std::to_wstring(c.skipped) + L" left out";
    // The encoding is given for POI output only, the file the device reads.
    if (from != kFormatPoi)
        summary += c.encoding == kEncodingCp1252 ? L", Windows-1252" : L", UTF-8 with a byte order mark";
    // Without a written file the reasons were already reported as they arose, so no summary is
    // printed.
    if (c.written)
        Print((summary + L"\n").c_str());
    // ConvertPlacesToPoi starts its counts at zero and never sets flagged, so on that path only
    // skipped points, an unread input or an unwritten file give 1.
    return c.written && c.read && c.skipped == 0 && c.flagged == 0 ? 0 : 1;
}

int RunCommand(int argc, wchar_t** argv)
{
    if (argc < 2 || std::wcscmp(argv[1], L"--help") == 0 || std::wcscmp(argv[1], L"-h") == 0) {
        std::fputs(kUsage, argc < 2 ? stderr : stdout);
        // No command at all is a wrong call (2, usage on stderr); asking for help is a success (0,
        // usage on stdout).
        return argc < 2 ? 2 : 0;
    }
    // convert and check take a variable number of arguments, so they are matched before the table
    // of fixed counts.
    if (std::wcscmp(argv[1], L"convert") == 0)
        return Convert(argc - 2, argv + 2);
    if (std::wcscmp(argv[1], L"check") == 0)
        return Check(argc - 2, argv + 2);
    struct Command { const wchar_t* name; int args; int (*run)(wchar_t**); };
    const Command commands[] = {{L"near", 3, Near}, {L"distance", 4, Distance}, {L"position", 2, Position}};
    for (const Command& c : commands) {
        if (std::wcscmp(argv[1], c.name) != 0)
            continue;
        // argc counts the program name and the command as well, e.g. "distance" needs 4 + 2 = 6.
        if (argc != c.args + 2) {
            std::fprintf(stderr, "wendrik-cli: %ls takes %d arguments\n%s", c.name, c.args, kUsage);
            return 2;
        }
        return c.run(argv + 2);
    }
    return Fail(L"unknown command (see --help)", argv[1]);
}

int Run(int argc, wchar_t** argv)
{
    TextAttachWrite(&state.out, stdout);
    TextAttachWrite(&state.err, stderr);
    const int status = RunCommand(argc, argv);
    // What could not be printed makes a run that succeeded fail; a full
    // disk behind standard output loses what was printed: said.
    if (!TextFlush(&state.out) || std::fflush(stdout) != 0 || std::ferror(stdout)) {
        // (A reader that stopped reading, as head does, needs no word.)
        if (errno != EPIPE)
            Complain(L"cannot write to standard output", L"", L" (a full disk?): what it shows is not all");
        // A failed write turns success into 1 but keeps a 1 or 2 the command already returned.
        return status == 0 ? 1 : status;
    }
    return status;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv)
{
    return Run(argc, argv);
}
#else
int main(int argc, char** argv)
{
    // Arguments and paths in the user's character set, numbers with ".".
    std::setlocale(LC_CTYPE, "");
    // A locale with one byte a character cannot hold UTF-8 names, so C.UTF-8 is taken instead.
    // Only LC_CTYPE changes, which keeps LC_NUMERIC at "C" so numbers read with ".".
    if (MB_CUR_MAX == 1)
        std::setlocale(LC_CTYPE, "C.UTF-8");
    // A name in another character set (Latin-1 bytes from an old card)
    // keeps its bytes, so that it opens and prints as given.
    std::vector<std::vector<wchar_t>> storage(argc);
    // One slot more than argc, left null, ends the wide list as a null ends argv.
    std::vector<wchar_t*> wide(argc + 1);
    for (int i = 0; i < argc; i++) {
        // Room for one wide unit for each byte of the argument, plus the terminator.
        storage[i].resize(std::strlen(argv[i]) + 1);
        WidenFileName(argv[i], storage[i].data(), storage[i].size());
        wide[i] = storage[i].data();
    }
    return Run(argc, wide.data());
}
#endif
