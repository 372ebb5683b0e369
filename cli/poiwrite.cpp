#include <cstdint>
#include <cstring>
#include <cwchar>
#include <memory>

#include "cli/convert.h"
#include "cli/degrees.h"
#include "cli/gpxread.h"
#include "cli/outfile.h"
#include "cli/poiname.h"
#include "cli/placeread.h"
#include "text/cp1252.h"
#include "text/textwrite.h"
#include "text/utf8.h"

namespace {

// A line of the device's list holds 1023 UTF-16 units with its line feed:
// the longest POI line written, without CR LF.
constexpr size_t kPoiLineUnits = 1022;

// The POI file being written: in Windows-1252 until a name does not fit
// it, from then on (and all before it) in UTF-8.
struct PoiOut {
    Cp1252Utf8Check fit;      // do all names so far fit Windows-1252
    TextWriter* out;
    bool cp1252;              // the file is in Windows-1252 so far
    long points, skipped;
    CheckSink sink;
    void* context;
    const std::wstring* name;
};


bool TakePoint(void* context, const GpxPoint& point)
{
    PoiOut* g = (PoiOut*)context;
    const std::wstring* problem = &point.problem;
    // The line in one buffer, in the file's encoding: both numbers, the
    // name in its quotes, CR LF.
    unsigned char line[2 * kDegreesChars + 4 * kGpxFieldUnits + 8];
    size_t n = 0;
    static const std::wstring kZero = L"position 0,0, which the device takes for no position";
    if (problem->empty()) {
        n = FormatDegreesTo(point.lon, 6, (char*)line);
        line[n++] = ',';
        n += FormatDegreesTo(point.lat, 6, (char*)line + n);
        // Both rounded to zero (which is written without a sign): the
        // device takes 0,0 for no position.
        static const char kZeros[] = "0.000000,0.000000";
        if (n == sizeof kZeros - 1 && std::memcmp(line, kZeros, n) == 0)
            problem = &kZero;
    }
    if (!problem->empty()) {
        g->skipped++;
        return point.offset >= 0
                   ? ReportAtByte(g->sink, g->context, *g->name, point.offset, L"point left out: " + *problem)
                   : ReportAt(g->sink, g->context, *g->name, point.line, L"point left out: " + *problem);
    }
    line[n++] = ',';
    line[n++] = '"';
    // The name fills what the line leaves (the numbers are ASCII: a unit
    // a byte), less its closing quote.
    n += PoiLineName(point, kPoiLineUnits - n - 1, line + n, &g->fit, g->cp1252);
    if (g->cp1252 && g->fit.unfit) {
        // The first name beyond Windows-1252: the file so far, and the
        // rest, in UTF-8.
        g->cp1252 = false;
        if (!TextFlush(g->out) || !TextRewriteCp1252AsUtf8(g->out->file))
            g->out->failed = true;
    }
    line[n++] = '"';
    line[n++] = '\r';
    line[n++] = '\n';
    TextWriteBytes(g->out, line, n);
    g->points++;
    return true;
}


// Why no point was converted, from what the file does hold.
std::wstring NothingConverted(PlaceFormat format, GpxPoints which, const GpxContents& holds)
{
    static const wchar_t* const kNames[3][2] = {
        {L"waypoint", L"waypoints"}, {L"route point", L"route points"}, {L"track point", L"track points"}};
    static const wchar_t* const kOptions[3] = {L"without an option", L"--route", L"--track"};
    if (!holds.gpxRoot)
        return format == kFormatGpx ? L"no GPX points: it is not a GPX file (its root element is not gpx)"
               : format == kFormatGeoJson
                   ? L"no points: it is not GeoJSON (no FeatureCollection, Feature or geometry in it)"
                   : L"no points: it is not KML (its root element is not kml)";
    if (holds.linesEither) {
        const long places = holds.points[kGpxWaypoints], lines = holds.points[kGpxRoutePoints];
        if (which == kGpxWaypoints)
            return L"no places (Points) in it" +
                   (lines > 0 ? L"; it holds " + std::to_wstring(lines) + L" points of lines: --route or --track takes them"
                              : std::wstring()) + L"; left as it was";
        return L"no lines in it" +
               (places > 0 ? L"; it holds " + std::to_wstring(places) + (places == 1 ? L" place" : L" places") +
                                 L": convert takes them without an option"
                           : std::wstring()) + L"; left as it was";
    }
    if (format != kFormatGpx)
        return L"no places in it; left as it was";
    std::wstring said = std::wstring(L"no ") + kNames[which][1] + L" in it";
    for (int kind = kGpxWaypoints; kind <= kGpxTrackPoints; kind++) {
        const long n = holds.points[kind];
        if (kind != which && n > 0)
            said += L"; it holds " + std::to_wstring(n) + L" " + kNames[kind][n == 1 ? 0 : 1] + L": " +
                    kOptions[kind] + L" takes them";
    }
    return said + L"; left as it was";
}

}  // namespace

ConvertCounts ConvertPlacesToPoi(PlaceFormat format, const std::wstring& in, const std::wstring& inName,
                                 const std::wstring& out, GpxPoints which, CheckSink sink, void* context)
{
    ConvertCounts counts = {};
    PoiOut poi = {};
    PoiOut* g = &poi;
    g->sink = sink;
    g->context = context;
    g->name = &inName;
    auto replacement = std::make_unique<Replacement>();
    const ReplaceProblem problem = BeginReplacement(out.c_str(), replacement.get());
    if (problem != kReplaceOk) {
        ReportAt(sink, context, out, 0, ReplaceProblemWords(problem));
        return counts;
    }
    // Written as Windows-1252 as long as every name fits it; a file whose
    // bytes would read as UTF-8 is made that at the end.
    TextWriter text;
    TextAttachFile(&text, replacement->file, kEncodingCp1252);
    g->out = &text;
    g->cp1252 = true;
    GpxContents holds;
    const bool read = ReadPlaces(format, in, inName, which, TakePoint, g, sink, context, &holds);
    counts.read = read;
    counts.points = g->points;
    counts.skipped = g->skipped;
    bool written = TextFlush(&text);
    if (written && read && g->points > 0 && g->cp1252 && Cp1252ReadsAsUtf8(&g->fit)) {
        g->cp1252 = false;
        written = TextRewriteCp1252AsUtf8(replacement->file);
    }
    counts.encoding = g->cp1252 ? kEncodingCp1252 : kEncodingUtf8;
    if (!read || g->points == 0) {
        AbandonReplacement(replacement.get());
        if (read && g->skipped == 0)
            ReportAt(sink, context, inName, 0, NothingConverted(format, which, holds));
        return counts;
    }
    if (!written || !FinishReplacement(replacement.get())) {
        AbandonReplacement(replacement.get());
        ReportAt(sink, context, out, 0, L"cannot write it (a full disk?); left as it was");
        return counts;
    }
    counts.written = true;
    return counts;
}
