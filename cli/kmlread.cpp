// KML (2.2, and Google Earth's older 2.x, with or without the namespace,
// any prefix), from a file or a KMZ's member, on the shared expat pass.
// Each Placemark's Point (one inside a MultiGeometry too) is a waypoint,
// named by the Placemark's own name; with --route or --track the points
// of LineStrings and gx:Tracks. Polygons are neither.
#include "cli/kmlread.h"

#include <cstring>
#include <memory>

#include "cli/placeread.h"

namespace {

// One coordinate tuple, "lon,lat[,alt]", and more than any program writes.
constexpr size_t kTupleBytes = 256;
// Points of one Placemark held until its name is known (KML names come
// first, as the schema orders them; a file that names them last keeps
// memory flat all the same: beyond this they go out as named so far).
constexpr int kHeldPoints = 64;

enum KmlElement : unsigned char {
    kOther,         // another schema's, or one of KML's that holds no points
    kKmlRoot,
    kPlacemark,
    kName,
    kPoint,
    kLineString,
    kCoordinates,
    kTrack,         // gx:Track
    kCoord,         // gx:coord
};

struct HeldPoint {
    long line;
    double lat, lon;
    std::wstring problem;
};

struct KmlPass {
    XmlWalk walk;                       // first: expat's user data
    GpxPoints which;
    KmlElement open[kXmlMostDepth + 2];  // the kind of each open element
    int placemarkDepth;                 // 0 outside a Placemark
    int textDepth;                      // the element whose text is read, 0 none
    KmlElement textOf;
    char tuple[kTupleBytes];
    size_t tupleLen;
    bool tupleLong;                     // longer than kTupleBytes
    long tupleLine;
    char nameBytes[kGpxFieldBytes];     // the Placemark's name, as point.nameUtf8
    HeldPoint held[kHeldPoints];
    int heldCount;
    GpxPoint point;                     // the point handed on
    GpxPointSink onPoint;
    void* pointContext;
    GpxContents contents;
};

// A string of known length.
struct Name {
    const char* text;
    size_t length;
};
template <size_t N>
constexpr Name Named(const char (&s)[N])
{
    return {s, N - 1};
}

bool Is(const char* s, size_t n, Name name)
{
    return n == name.length && std::memcmp(s, name.text, n) == 0;
}

// The namespace URI ns of n bytes is one of uris.
template <size_t N>
bool InNamespace(const char* ns, size_t n, const Name (&uris)[N])
{
    for (const Name& uri : uris)
        if (Is(ns, n, uri))
            return true;
    return false;
}

// KML's namespaces as Google Earth and the OGC wrote them over the years,
// and that of Google's extensions (gx:Track).
constexpr Name kKmlUris[] = {Named("http://www.opengis.net/kml/2.2"), Named("https://www.opengis.net/kml/2.2"),
                             Named("http://earth.google.com/kml/2.0"), Named("http://earth.google.com/kml/2.1"),
                             Named("http://earth.google.com/kml/2.2")};
constexpr Name kExtensionUris[] = {Named("http://www.google.com/kml/ext/2.2"),
                                   Named("https://www.google.com/kml/ext/2.2")};

// The kind of an element by its local name first (most are none of
// these), then by its namespace, KML's or none for KML's elements.
KmlElement Classify(const char* name)
{
    const char* ns;
    size_t n;
    const char* local = XmlLocalName(name, &ns, &n);
    static const struct { Name local; KmlElement kind; } kNames[] = {
        {Named("kml"), kKmlRoot},   {Named("Placemark"), kPlacemark},   {Named("name"), kName},
        {Named("Point"), kPoint},   {Named("LineString"), kLineString}, {Named("coordinates"), kCoordinates},
        {Named("Track"), kTrack},   {Named("coord"), kCoord},
    };
    const size_t length = std::strlen(local);
    for (const auto& e : kNames) {
        if (!Is(local, length, e.local))
            continue;
        const bool extension = e.kind == kTrack || e.kind == kCoord;
        if (ns == nullptr)
            return extension ? kOther : e.kind;
        return (extension ? InNamespace(ns, n, kExtensionUris) : InNamespace(ns, n, kKmlUris)) ? e.kind : kOther;
    }
    return kOther;
}

bool Blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Hands one point on; false once a sink stopped the reading.
bool Hand(KmlPass* k)
{
    if (k->walk.stopped)
        return false;
    if (!k->onPoint(k->pointContext, k->point)) {
        k->walk.stopped = true;
        XML_StopParser(k->walk.parser, XML_FALSE);
        return false;
    }
    return true;
}

// The Placemark's points held so far, named as far as it is named.
void HandHeld(KmlPass* k)
{
    for (int i = 0; i < k->heldCount && !k->walk.stopped; i++) {
        k->point.line = k->held[i].line;
        k->point.lat = k->held[i].lat;
        k->point.lon = k->held[i].lon;
        k->point.problem = k->held[i].problem;
        Hand(k);
    }
    k->heldCount = 0;
}

// A tuple read: "lon,lat[,alt]" (gx:coord: "lon lat alt").
void TakeTuple(KmlPass* k, bool spaced)
{
    if (k->tupleLen == 0 && !k->tupleLong)
        return;   // an empty element: passed over
    const bool waypoint = k->open[k->textDepth - 1] == kPoint;
    if (waypoint) {
        k->contents.points[kGpxWaypoints]++;
    } else {
        k->contents.points[kGpxRoutePoints]++;
        k->contents.points[kGpxTrackPoints]++;
    }
    if (waypoint != (k->which == kGpxWaypoints))
        return;
    const char* t = k->tuple;
    const size_t n = k->tupleLen;
    // The first two fields, split at commas or, in gx:coord, blanks.
    size_t lonEnd = 0;
    while (lonEnd < n && (spaced ? !Blank(t[lonEnd]) : t[lonEnd] != ','))
        lonEnd++;
    size_t latStart = lonEnd;
    while (latStart < n && (spaced ? Blank(t[latStart]) : latStart == lonEnd))
        latStart++;
    size_t latEnd = latStart;
    while (latEnd < n && (spaced ? !Blank(t[latEnd]) : t[latEnd] != ','))
        latEnd++;
    GpxPoint& p = k->point;
    p.problem.clear();
    p.line = k->tupleLine;
    p.offset = -1;
    if (k->tupleLong)
        p.problem = L"a coordinate longer than " + std::to_wstring(kTupleBytes) + L" characters";
    else if (!ReadDecimal(t, lonEnd, &p.lon))
        p.problem = L"longitude \"" + Shown(t, lonEnd) + L"\" is not a number";
    else if (latStart >= n)
        p.problem = L"no latitude after the longitude in \"" + Shown(t, n) + L"\"";
    else if (!ReadDecimal(t + latStart, latEnd - latStart, &p.lat))
        p.problem = L"latitude \"" + Shown(t + latStart, latEnd - latStart) + L"\" is not a number";
    else
        CheckRange(&p, t + latStart, latEnd - latStart, t, lonEnd);
    if (!waypoint) {
        // The points of lines have no names, as a GPX track's have none.
        const size_t named = p.nameUtf8Len;
        p.nameUtf8Len = 0;
        Hand(k);
        p.nameUtf8Len = named;
        return;
    }
    if (k->heldCount == kHeldPoints)
        HandHeld(k);
    HeldPoint& h = k->held[k->heldCount++];
    h.line = p.line;
    h.lat = p.lat;
    h.lon = p.lon;
    h.problem = p.problem;
}

void EndTuple(KmlPass* k)
{
    TakeTuple(k, false);
    k->tupleLen = 0;
    k->tupleLong = false;
}

void XMLCALL KmlStart(void* data, const XML_Char* name, const XML_Char**)
{
    KmlPass* k = (KmlPass*)data;
    if (!XmlEnter(&k->walk))
        return;
    const int depth = k->walk.depth;
    KmlElement kind = Classify(name);
    const KmlElement parent = depth > 1 ? k->open[depth - 1] : kOther;
    if (depth == 1)
        k->contents.gpxRoot = kind == kKmlRoot;
    if (kind == kPlacemark) {
        if (k->placemarkDepth != 0)
            kind = kOther;   // no KML nests Placemarks
        else {
            k->placemarkDepth = depth;
            k->point.nameUtf8Len = 0;
        }
    }
    k->open[depth] = kind;
    if (k->placemarkDepth == 0 || k->textDepth != 0)
        return;
    if ((kind == kName && depth == k->placemarkDepth + 1) ||
        (kind == kCoordinates && (parent == kPoint || parent == kLineString)) || (kind == kCoord && parent == kTrack)) {
        k->textDepth = depth;
        k->textOf = kind;
        k->tupleLen = 0;
        k->tupleLong = false;
        k->tupleLine = XmlLine(&k->walk);
        if (kind == kName)
            k->point.nameUtf8Len = 0;   // the last of several counts
    }
}

void XMLCALL KmlText(void* data, const XML_Char* s, int len)
{
    KmlPass* k = (KmlPass*)data;
    if (k->textDepth == 0 || k->walk.depth != k->textDepth || k->walk.stopped)
        return;
    if (k->textOf == kName) {
        AppendNameUtf8(&k->point, s, (size_t)len);
        return;
    }
    for (int i = 0; i < len; i++) {
        const char c = s[i];
        if (k->textOf == kCoordinates && Blank(c)) {
            EndTuple(k);
            continue;
        }
        if (k->tupleLen == 0 && !k->tupleLong) {
            if (Blank(c))
                continue;
            k->tupleLine = XmlLine(&k->walk);
        }
        if (k->tupleLen < kTupleBytes)
            k->tuple[k->tupleLen++] = c;
        else
            k->tupleLong = true;
    }
}

void XMLCALL KmlEnd(void* data, const XML_Char*)
{
    KmlPass* k = (KmlPass*)data;
    const int depth = k->walk.depth--;
    if (depth == k->textDepth) {
        if (k->textOf == kCoordinates)
            EndTuple(k);
        else if (k->textOf == kCoord) {
            while (k->tupleLen > 0 && Blank(k->tuple[k->tupleLen - 1]))
                k->tupleLen--;
            TakeTuple(k, true);
            k->tupleLen = 0;
            k->tupleLong = false;
        }
        k->textDepth = 0;
    }
    if (depth == k->placemarkDepth) {
        HandHeld(k);
        k->placemarkDepth = 0;
    }
}

}  // namespace

bool ReadKmlFrom(XmlSource* source, const std::wstring& inName, GpxPoints which, GpxPointSink onPoint,
                 void* pointContext, CheckSink report, void* reportContext, GpxContents* contents)
{
    auto k = std::make_unique<KmlPass>();
    k->walk.sink = report;
    k->walk.context = reportContext;
    k->walk.name = &inName;
    k->walk.format = L"KML";
    k->which = which;
    k->onPoint = onPoint;
    k->pointContext = pointContext;
    k->contents = GpxContents{};
    k->contents.linesEither = true;
    k->point.nameUtf8 = k->nameBytes;
    const bool read = XmlWalkOver(&k->walk, source, KmlStart, KmlEnd, KmlText);
    *contents = k->contents;
    return read;
}

bool ReadKmlPoints(const std::wstring& in, const std::wstring& inName, GpxPoints which, GpxPointSink onPoint,
                   void* pointContext, CheckSink report, void* reportContext, GpxContents* contents)
{
    XmlSource source;
    bool read = XmlFileSource(in, &source);
    if (!read) {
        *contents = GpxContents{};
        ReportUnreadable(report, reportContext, inName);
    } else {
        read = ReadKmlFrom(&source, inName, which, onPoint, pointContext, report, reportContext, contents);
    }
    XmlCloseFileSource(&source);
    return read;
}
