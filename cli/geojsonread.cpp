// GeoJSON (RFC 7946, and the crs member of the 2008 form) with RapidJSON's
// SAX reader: iterative and from a stream, so that a file of any size or
// nesting takes flat memory and no deep stack. Each Feature's Point, each
// point of a MultiPoint and the Points of a GeometryCollection are
// waypoints, named by the Feature's property name (Name, NAME), else
// title; with --route or --track the points of LineStrings and of each
// part of a MultiLineString. Members may come in any order: a waypoint
// waits for its Feature's name, a position for its geometry's type.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include "cli/placeread.h"
#include "search/number.h"
#include "text/fileio.h"

namespace {

// Arrays and objects nested deeper than this are no GeoJSON a program
// wrote (a MultiPolygon in a GeometryCollection in a FeatureCollection
// needs 8): the file is refused, so that the state kept stays small.
constexpr int kJsonMostDepth = 1000;
// Positions held while their Feature's name or their geometry's type is
// still to come; beyond this they go out as far as they are known, so
// that memory stays flat whatever the order of members.
constexpr int kHeldPositions = 256;
// Bytes read from the file at a time.
constexpr size_t kJsonBlock = 64 * 1024;
// A number's text kept for its position; longer is no coordinate.
constexpr size_t kNumberBytes = 64;

// The file as RapidJSON's input stream. Lines are counted only when one
// is asked for, over what was read since: most characters need no test.
class LineStream {
public:
    typedef char Ch;
    explicit LineStream(FILE* f) : f_(f) { Fill(); }
    // A zero after the bytes read ends the text: one test a character.
    Ch Peek() const { return *at_; }
    Ch Take()
    {
        const Ch c = *at_;
        if (++at_ >= end_)
            Refill();
        return c;
    }
    size_t Tell() const { return (size_t)(taken_ + (at_ - buffer_)); }
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    size_t PutEnd(Ch*) { return 0; }
    long Line() const
    {
        line_ += CountLines(counted_, at_);
        counted_ = at_;
        return line_;
    }
    bool Failed() const { return failed_; }
    bool AtEnd() const { return at_ == end_; }

private:
    static long CountLines(const Ch* from, const Ch* to)
    {
        long n = 0;
        while (from < to && (from = (const Ch*)std::memchr(from, '\n', (size_t)(to - from))) != nullptr) {
            n++;
            from++;
        }
        return n;
    }
    // Past the last byte read: the next block, or at the end the zero
    // after the last byte, for good.
    void Refill()
    {
        if (ended_)
            at_ = end_;
        else
            Fill();
    }
    void Fill()
    {
        line_ += CountLines(counted_, end_);
        taken_ += (size_t)(end_ - buffer_);
        const size_t got = std::fread(buffer_, 1, kJsonBlock, f_);
        failed_ = failed_ || std::ferror(f_);
        at_ = buffer_;
        end_ = buffer_ + got;
        *end_ = '\0';
        ended_ = got == 0;
        // A UTF-8 byte order mark before the text is none of JSON's.
        if (taken_ == 0 && got >= 3 && std::memcmp(buffer_, "\xEF\xBB\xBF", 3) == 0)
            at_ += 3;
        counted_ = at_;
    }
    FILE* f_;
    Ch buffer_[kJsonBlock + 1];
    Ch* at_ = buffer_;
    Ch* end_ = buffer_;
    mutable const Ch* counted_ = buffer_;   // lines before it are in line_
    size_t taken_ = 0;
    mutable long line_ = 1;
    bool failed_ = false;
    bool ended_ = false;
};

// What a value is to the reader, known from the key or array it is in.
enum Role : unsigned char {
    kSkipped,        // nothing of GeoJSON's: passed over whole
    kGeoObject,      // a FeatureCollection, Feature or geometry
    kGeoList,        // features or geometries: an array of them
    kProperties,
    kNameValue,      // name, Name or NAME in properties
    kTitleValue,
    kTypeValue,
    kCoordinates,    // an array in coordinates, at some nesting
    kCrs,
    kCrsProperties,
    kCrsName,        // the crs's name (or link)
};

// s of n bytes is the name k (its length known when compiled).
template <size_t N>
bool Named(const char* s, size_t n, const char (&k)[N])
{
    return n == N - 1 && std::memcmp(s, k, N - 1) == 0;
}

enum GeoType : unsigned char { kTypeUnknown, kTypeWaypoints, kTypeLines, kTypeOther };

struct Frame {
    Role role;
    GeoType type;        // of a geometry, once its member says
    bool feature;        // a Feature (its name and geometry belong together)
    bool hasGeometry;    // a geometry's coordinates were seen
    int level;           // of a coordinates array: 1 outermost
    int numbers, arrays; // of a coordinates array: its elements so far
    long line;
    char lon[kNumberBytes], lat[kNumberBytes];   // their text, for messages
    size_t lonLen, latLen;
    double lonValue, latValue;
    bool lonRead, latRead;   // a finite number the search reads
};

struct Held {
    GeoType kind;        // kTypeUnknown until its geometry's type is known
    int geometry;        // the depth of its geometry's frame
    long line;
    double lat, lon;
    std::wstring problem;
};

class GeoJsonPass : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, GeoJsonPass> {
public:
    GeoJsonPass(GpxPoints which, GpxPointSink onPoint, void* pointContext, CheckSink sink, void* context,
                const std::wstring* name, const LineStream* stream)
        : which_(which), onPoint_(onPoint), pointContext_(pointContext), sink_(sink), context_(context),
          name_(name), stream_(stream)
    {
        contents.linesEither = true;
        frames_[0].role = kGeoObject;   // the root's value (an array of them is taken too)
        point_.offset = -1;
        point_.nameUtf8 = nameBytes_;
    }

    GpxContents contents = {};
    bool stopped = false, tooDeep = false, crsRefused = false;

    bool Null()
    {
        if (next_ == kGeoObject && key_geometry_) {
            // "geometry": null, a Feature without a place.
            Held h = {kTypeWaypoints, depth_, stream_->Line(), 0, 0, L"a Feature whose geometry is null"};
            return Hold(std::move(h));
        }
        return Value();
    }
    bool Bool(bool) { return Value(); }
    bool RawNumber(const char* s, rapidjson::SizeType n, bool)
    {
        if (next_ == kCoordinates && frames_[depth_].role == kCoordinates) {
            Frame& f = frames_[depth_];
            f.numbers++;
            if (f.numbers == 1)
                f.line = stream_->Line();
            if (f.numbers <= 2) {
                const bool first = f.numbers == 1;
                char* to = first ? f.lon : f.lat;
                size_t& len = first ? f.lonLen : f.latLen;
                len = n < kNumberBytes ? n : kNumberBytes;
                std::memcpy(to, s, len);
                // The reader has held the text to JSON's grammar of a
                // number and ended it with a zero: the search's number
                // reader takes it as it is.
                char* end;
                double& value = first ? f.lonValue : f.latValue;
                value = ParseNumber(s, &end);
                (first ? f.lonRead : f.latRead) = end == s + n && std::isfinite(value);
            }
            return true;
        }
        if (next_ == kNameValue || next_ == kTitleValue)
            return String(s, n, true);
        return Value();
    }
    bool String(const char* s, rapidjson::SizeType n, bool)
    {
        const Role role = next_;
        Value();
        if (role == kTypeValue)
            return TakeType(s, n);
        if (role == kCrsName)
            return TakeCrs(s, n);
        if ((role == kNameValue && nameRank_ < 2) || (role == kTitleValue && nameRank_ < 1)) {
            nameRank_ = role == kNameValue ? 2 : 1;
            point_.nameUtf8Len = 0;
            AppendNameUtf8(&point_, s, n);
            if (nameRank_ == 2)
                return HandKnown();
        }
        return true;
    }
    bool StartObject() { return Open(next_ == kGeoObject || next_ == kProperties || next_ == kCrs || next_ == kCrsProperties ? next_ : kSkipped); }
    bool StartArray()
    {
        const Role role = next_ == kGeoList || next_ == kCoordinates ? next_ : next_ == kGeoObject && depth_ == 0 ? kGeoList : kSkipped;
        if (role == kCoordinates && frames_[depth_].role == kCoordinates)
            frames_[depth_].arrays++;
        if (!Open(role))
            return false;
        Frame& f = frames_[depth_];
        f.level = role == kCoordinates && frames_[depth_ - 1].role == kCoordinates ? frames_[depth_ - 1].level + 1 : 1;
        f.numbers = f.arrays = 0;
        f.lonLen = f.latLen = 0;
        if (role == kCoordinates)
            frames_[CoordinatesOwner()].hasGeometry = true;
        return true;
    }
    bool Key(const char* s, rapidjson::SizeType n, bool)
    {
        const Frame& f = frames_[depth_];
        auto is = [s, n](const auto& k) { return Named(s, n, k); };
        key_geometry_ = false;
        next_ = kSkipped;
        if (f.role == kGeoObject) {
            if (is("type"))
                next_ = kTypeValue;
            else if (is("features") || is("geometries"))
                next_ = kGeoList;
            else if (is("geometry")) {
                next_ = kGeoObject;
                key_geometry_ = true;
                BecomeFeature();
            } else if (is("properties")) {
                next_ = kProperties;
                BecomeFeature();
            } else if (is("coordinates"))
                next_ = kCoordinates;
            else if (is("crs") && depth_ == 1)
                next_ = kCrs;
        } else if (f.role == kProperties) {
            if (is("name") || is("Name") || is("NAME"))
                next_ = kNameValue;
            else if (is("title"))
                next_ = kTitleValue;
        } else if (f.role == kCrs) {
            next_ = is("properties") ? kCrsProperties : kSkipped;
        } else if (f.role == kCrsProperties) {
            next_ = is("name") || is("href") ? kCrsName : kSkipped;
        }
        return true;
    }
    bool EndObject(rapidjson::SizeType) { return Close(); }
    bool EndArray(rapidjson::SizeType) { return Close(); }
    bool Default() { return Value(); }

    // The end of the file: what is held goes out.
    bool Finish() { return HandAll(true); }

private:
    // A scalar value read: the next one's role is its container's.
    bool Value()
    {
        next_ = ElementRole();
        return true;
    }
    Role ElementRole() const
    {
        const Role r = frames_[depth_].role;
        return r == kGeoList ? kGeoObject : r == kCoordinates ? kCoordinates : kSkipped;
    }
    bool Open(Role role)
    {
        if (depth_ + 1 > kJsonMostDepth) {
            tooDeep = true;
            return false;
        }
        Frame& f = frames_[++depth_];
        f.role = role;
        f.type = kTypeUnknown;
        f.feature = f.hasGeometry = false;
        next_ = ElementRole();
        return true;
    }
    bool Close()
    {
        Frame& f = frames_[depth_];
        bool ok = true;
        if (f.role == kCoordinates)
            ok = EndCoordinates(f);
        else if (f.role == kGeoObject)
            ok = EndGeoObject(f);
        depth_--;
        next_ = ElementRole();
        return ok;
    }
    // The frame of the geometry whose coordinates are open.
    int CoordinatesOwner() const
    {
        int d = depth_;
        while (d > 0 && frames_[d].role != kGeoObject)
            d--;
        return d;
    }
    void BecomeFeature()
    {
        Frame& f = frames_[depth_];
        if (f.feature || featureDepth_ != 0)
            return;
        f.feature = true;
        featureDepth_ = depth_;
        nameRank_ = 0;
        point_.nameUtf8Len = 0;
    }
    bool TakeType(const char* s, size_t n)
    {
        Frame& f = frames_[depth_];
        if (f.role != kGeoObject)
            return true;
        auto is = [s, n](const auto& k) { return Named(s, n, k); };
        f.type = is("Point") || is("MultiPoint")            ? kTypeWaypoints
                 : is("LineString") || is("MultiLineString") ? kTypeLines
                                                             : kTypeOther;
        const bool feature = is("Feature");
        if (f.type != kTypeOther || feature || is("FeatureCollection") || is("Polygon") || is("MultiPolygon") ||
            is("GeometryCollection"))
            contents.gpxRoot = true;
        if (feature)
            BecomeFeature();
        // Positions read before the type: theirs now.
        Resolve(f.type);
        return HandKnown();
    }
    bool TakeCrs(const char* s, size_t n)
    {
        // WGS 84 in longitude, latitude: what RFC 7946 means, and the two
        // names the 2008 form gave it.
        std::string crs(s, n);
        const bool wgs84 = crs.find("CRS84") != std::string::npos || crs == "EPSG:4326" ||
                           crs.find("EPSG::4326") != std::string::npos ||
                           crs.find("EPSG:6.6:4326") != std::string::npos;
        if (wgs84)
            return true;
        crsRefused = true;
        ReportAt(sink_, context_, *name_, stream_->Line(),
                 L"its coordinates are in \"" + Shown(s, n) +
                     L"\", not in WGS 84 longitude and latitude, which alone convert reads");
        return false;
    }
    bool EndCoordinates(Frame& f)
    {
        if (f.numbers == 0 && f.arrays == 0)
            return true;   // an empty geometry
        if (f.arrays > 0 && f.numbers == 0)
            return true;   // a list of positions
        const int owner = CoordinatesOwner();
        Held h = {frames_[owner].type, owner, f.line, 0, 0, L""};
        if (f.numbers < 2 || f.arrays > 0) {
            if (f.numbers == 0)
                h.line = stream_->Line();
            h.problem = L"a position without two numbers";
        } else if (!f.lonRead || f.lonLen == kNumberBytes) {
            h.problem = L"longitude \"" + Shown(f.lon, f.lonLen) + L"\" is not a number convert reads";
        } else if (!f.latRead || f.latLen == kNumberBytes) {
            h.problem = L"latitude \"" + Shown(f.lat, f.latLen) + L"\" is not a number convert reads";
        } else {
            h.lon = f.lonValue;
            h.lat = f.latValue;
            point_.lat = h.lat;
            point_.lon = h.lon;
            point_.problem.clear();
            CheckRange(&point_, f.lat, f.latLen, f.lon, f.lonLen);
            h.problem = point_.problem;
        }
        return Hold(std::move(h));
    }
    bool EndGeoObject(Frame& f)
    {
        bool ok = true;
        if (f.hasGeometry && f.type == kTypeUnknown) {
            // Coordinates without a type: nothing says what they are.
            Resolve(kTypeOther);
            ok = ReportAt(sink_, context_, *name_, stream_->Line(), L"coordinates without a geometry type: passed over");
            if (!ok)
                stopped = true;
        }
        if (f.feature) {
            ok = ok && HandAll(true);
            featureDepth_ = 0;
            nameRank_ = 0;
            point_.nameUtf8Len = 0;
        } else if (featureDepth_ == 0) {
            ok = ok && HandAll(true);   // a geometry of no Feature: no name to wait for
        } else {
            ok = ok && HandKnown();
        }
        return ok;
    }
    // The open geometry's positions read before its type: of that type.
    void Resolve(GeoType type)
    {
        for (int i = 0; i < heldCount_; i++)
            if (held_[i].geometry == depth_ && held_[i].kind == kTypeUnknown)
                held_[i].kind = type;
    }
    bool Hold(Held&& h)
    {
        if (heldCount_ == kHeldPositions && !HandAll(true))
            return false;
        if (heldCount_ == kHeldPositions) {
            // All still wait for their geometry's type: the oldest is said.
            stopped = !ReportAt(sink_, context_, *name_, held_[0].line,
                                L"a position whose geometry's type comes after more than " +
                                    std::to_wstring(kHeldPositions) + L" positions: passed over");
            if (stopped)
                return false;
            Drop(0);
        }
        held_[heldCount_++] = std::move(h);
        return true;
    }
    void Drop(int i)
    {
        for (int j = i; j + 1 < heldCount_; j++)
            held_[j] = held_[j + 1];
        heldCount_--;
    }
    // What may go out now: lines at once, waypoints once their Feature's
    // name is known.
    bool HandKnown() { return HandAll(nameRank_ == 2 || featureDepth_ == 0); }
    // What is known goes out in order; waypoints too where named is true.
    bool HandAll(bool named)
    {
        int kept = 0;
        bool blocked = false;   // order is kept: nothing passes one that waits
        for (int i = 0; i < heldCount_; i++) {
            Held& h = held_[i];
            const bool ready = h.kind != kTypeUnknown && (h.kind != kTypeWaypoints || named);
            if (blocked || !ready) {
                blocked = true;
                if (kept != i)
                    held_[kept] = held_[i];
                kept++;
                continue;
            }
            if (!stopped && !Hand(h))
                stopped = true;
        }
        heldCount_ = kept;
        return !stopped;
    }
    bool Hand(Held& h)
    {
        if (h.kind == kTypeOther)
            return true;
        const bool waypoint = h.kind == kTypeWaypoints;
        if (waypoint) {
            contents.points[kGpxWaypoints]++;
        } else {
            contents.points[kGpxRoutePoints]++;
            contents.points[kGpxTrackPoints]++;
        }
        if (waypoint != (which_ == kGpxWaypoints))
            return true;
        point_.line = h.line;
        point_.lat = h.lat;
        point_.lon = h.lon;
        point_.problem.swap(h.problem);   // handed on once
        // The points of lines have no names, as a GPX track's have none.
        const size_t named = point_.nameUtf8Len;
        if (!waypoint)
            point_.nameUtf8Len = 0;
        const bool go = onPoint_(pointContext_, point_);
        point_.nameUtf8Len = named;
        return go;
    }

    GpxPoints which_;
    GpxPointSink onPoint_;
    void* pointContext_;
    CheckSink sink_;
    void* context_;
    const std::wstring* name_;
    const LineStream* stream_;
    Frame frames_[kJsonMostDepth + 1];
    int depth_ = 0;
    Role next_ = kGeoObject;
    bool key_geometry_ = false;
    int featureDepth_ = 0;
    int nameRank_ = 0;     // 2 a name, 1 a title, 0 none yet
    Held held_[kHeldPositions];
    int heldCount_ = 0;
    GpxPoint point_ = {};
    char nameBytes_[kGpxFieldBytes];   // the Feature's name, as point_.nameUtf8
};

}  // namespace

bool ReadGeoJsonPoints(const std::wstring& in, const std::wstring& inName, GpxPoints which, GpxPointSink onPoint,
                       void* pointContext, CheckSink report, void* reportContext, GpxContents* contents)
{
    *contents = GpxContents{};
    FILE* f = OpenFileWide(in.c_str(), "rb");
    if (f == nullptr) {
        ReportUnreadable(report, reportContext, inName);
        return false;
    }
    auto stream = std::make_unique<LineStream>(f);
    auto pass = std::make_unique<GeoJsonPass>(which, onPoint, pointContext, report, reportContext, &inName,
                                              stream.get());
    rapidjson::Reader reader;
    const rapidjson::ParseResult result =
        reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag>(*stream, *pass);
    bool read = !result.IsError() && pass->Finish();
    if (stream->Failed()) {
        read = false;
        ReportAt(report, reportContext, inName, 0, L"cannot read it: a read failed part way");
    } else if (result.IsError() && !pass->stopped && !pass->crsRefused) {
        std::wstring message = L"JSON error: ";
        if (pass->tooDeep) {
            message += L"arrays and objects nested deeper than " + std::to_wstring(kJsonMostDepth) +
                       L"; no GeoJSON file is";
        } else if (result.Code() == rapidjson::kParseErrorDocumentEmpty) {
            message += L"the file is empty";
        } else {
            for (const char* c = rapidjson::GetParseError_En(result.Code()); *c != '\0'; c++)
                message += (wchar_t)(unsigned char)*c;
            if (stream->AtEnd())
                message += L" (the file ends early: cut off?)";
        }
        ReportAt(report, reportContext, inName, stream->Line(), message);
    }
    std::fclose(f);
    *contents = pass->contents;
    return read;
}
