#include "cli/gpxread.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "cli/placeread.h"
#include "cli/xmlpass.h"

namespace {

// What one pass over the GPX keeps: where it is in the tree, the point it
// is inside, and the texts of that point.
struct GpxPass {
    XmlWalk walk;             // first: expat's user data
    GpxPoints which;
    int ignoredDepth;         // > 0 inside extensions or another schema's element
    int pointDepth;           // depth of the point being read, 0 outside
    GpxField field;              // the text being collected, a child of the point
    int fieldDepth;
    GpxPoint point;           // the point being read
    bool textFull[kGpxFields];
    GpxPointSink onPoint;
    void* pointContext;
    GpxContents contents;
};

// True for GPX's namespace, 1.0 or 1.1, as programs write it: with http
// or https (OsmAnd), with or without a closing slash, in any case.
bool IsGpxNamespace(const char* uri, size_t len)
{
    // Any spelling that names GPX 1.0 or 1.1: with or without "www.",
    // http or https, a closing slash, the schema's file, blanks round it.
    std::string lower;
    for (size_t i = 0; i < len; i++)
        if (uri[i] != ' ' && uri[i] != '\t' && uri[i] != '\n' && uri[i] != '\r')
            lower += (char)(uri[i] >= 'A' && uri[i] <= 'Z' ? uri[i] + 32 : uri[i]);
    for (const char* version : {"topografix.com/gpx/1/0", "topografix.com/gpx/1/1"}) {
        const size_t at = lower.find(version);
        if (at == std::string::npos)
            continue;
        const std::string before = lower.substr(0, at), after = lower.substr(at + std::strlen(version));
        if ((before == "http://" || before == "https://" || before == "http://www." || before == "https://www.") &&
            (after.empty() || after == "/" || after == "/gpx.xsd"))
            return true;
    }
    return false;
}

// The local name of a GPX element, or null for another schema's element.
const char* GpxLocalName(const char* name)
{
    const char* ns;
    size_t nsLen;
    const char* local = XmlLocalName(name, &ns, &nsLen);
    return ns == nullptr || IsGpxNamespace(ns, nsLen) ? local : nullptr;   // no namespace: GPX as many programs write it
}

const char* PointElement(GpxPoints which)
{
    return which == kGpxRoutePoints ? "rtept" : which == kGpxTrackPoints ? "trkpt" : "wpt";
}

// An attribute's number; false when it is missing or no finite number.
bool ReadCoordinate(const char* value, double* out)
{
    return value != nullptr && ReadDecimal(value, std::strlen(value), out);
}

std::wstring Shown(const char* value)
{
    return ::Shown(value, std::strlen(value));
}

void XMLCALL GpxStart(void* data, const XML_Char* name, const XML_Char** attributes)
{
    GpxPass* g = (GpxPass*)data;
    if (!XmlEnter(&g->walk))
        return;
    if (g->ignoredDepth > 0) {
        g->ignoredDepth++;
        return;
    }
    const char* local = GpxLocalName(name);
    if (local == nullptr || std::strcmp(local, "extensions") == 0) {
        g->ignoredDepth = 1;
        return;
    }
    if (g->walk.depth == 1)
        g->contents.gpxRoot = std::strcmp(local, "gpx") == 0;
    if (g->pointDepth == 0) {
        for (int kind = kGpxWaypoints; kind <= kGpxTrackPoints; kind++)
            g->contents.points[kind] += std::strcmp(local, PointElement((GpxPoints)kind)) == 0;
        if (std::strcmp(local, PointElement(g->which)) != 0)
            return;
        g->pointDepth = g->walk.depth;
        g->point.line = XmlLine(&g->walk);
        g->point.offset = -1;
        const char* lat = nullptr;
        const char* lon = nullptr;
        for (int i = 0; attributes[i] != nullptr; i += 2) {
            if (std::strcmp(attributes[i], "lat") == 0)
                lat = attributes[i + 1];
            else if (std::strcmp(attributes[i], "lon") == 0)
                lon = attributes[i + 1];
        }
        const bool latOk = ReadCoordinate(lat, &g->point.lat);
        const bool lonOk = ReadCoordinate(lon, &g->point.lon);
        g->point.problem.clear();
        if (lat == nullptr)
            g->point.problem = L"no latitude (attribute lat)";
        else if (!latOk)
            g->point.problem = L"latitude \"" + Shown(lat) + L"\" is not a number";
        else if (lon == nullptr)
            g->point.problem = L"no longitude (attribute lon)";
        else if (!lonOk)
            g->point.problem = L"longitude \"" + Shown(lon) + L"\" is not a number";
        else
            CheckRange(&g->point, lat, std::strlen(lat), lon, std::strlen(lon));
        for (int f = 0; f < kGpxFields; f++) {
            g->point.textLen[f] = 0;
            g->textFull[f] = false;
        }
        return;
    }
    // The point's own name, desc and cmt; deeper elements are not its.
    if (g->walk.depth == g->pointDepth + 1) {
        g->field = std::strcmp(local, "name") == 0   ? kGpxName
                   : std::strcmp(local, "desc") == 0 ? kGpxDesc
                   : std::strcmp(local, "cmt") == 0  ? kGpxCmt
                                                     : kGpxNoField;
        g->fieldDepth = g->walk.depth;
        if (g->field != kGpxNoField)
            g->point.textLen[g->field] = 0;   // the last of several counts
    }
}

void XMLCALL GpxText(void* data, const XML_Char* s, int len)
{
    GpxPass* g = (GpxPass*)data;
    if (g->ignoredDepth > 0 || g->pointDepth == 0 || g->field == kGpxNoField || g->walk.depth != g->fieldDepth)
        return;
    AppendUtf8(g->point.text[g->field], &g->point.textLen[g->field], &g->textFull[g->field], kGpxFieldUnits, s, (size_t)len);
}

void XMLCALL GpxEnd(void* data, const XML_Char*)
{
    GpxPass* g = (GpxPass*)data;
    const int depth = g->walk.depth--;
    if (g->ignoredDepth > 0) {
        g->ignoredDepth--;
        return;
    }
    if (g->pointDepth == 0)
        return;
    if (depth == g->fieldDepth)
        g->field = kGpxNoField;
    if (depth != g->pointDepth)
        return;
    g->pointDepth = 0;
    if (!g->walk.stopped && !g->onPoint(g->pointContext, g->point)) {
        g->walk.stopped = true;
        XML_StopParser(g->walk.parser, XML_FALSE);
    }
}

void ResetPass(GpxPass* g)
{
    g->ignoredDepth = g->pointDepth = 0;
    g->field = kGpxNoField;
    g->fieldDepth = 0;
}

}  // namespace

bool ReadGpxPoints(const std::wstring& in, const std::wstring& inName, GpxPoints which, GpxPointSink onPoint,
                   void* pointContext, CheckSink report, void* reportContext, GpxContents* contents)
{
    auto g = std::make_unique<GpxPass>();
    g->which = which;
    g->onPoint = onPoint;
    g->pointContext = pointContext;
    g->walk.sink = report;
    g->walk.context = reportContext;
    g->walk.name = &inName;
    g->walk.format = L"GPX";
    ResetPass(g.get());
    g->contents = GpxContents{};
    XmlSource source;
    bool read = XmlFileSource(in, &source);
    if (!read)
        ReportUnreadable(report, reportContext, inName);
    else
        read = XmlWalkOver(&g->walk, &source, GpxStart, GpxEnd, GpxText);
    XmlCloseFileSource(&source);
    *contents = g->contents;
    return read;
}
