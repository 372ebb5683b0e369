// The formats "wendrik-cli convert" reads places from, how a file's format
// is told, and what every reader shares: a number read as the search reads
// it, text shown in a message, the range every position must keep.
// Platform-neutral: no Windows header, builds with the host compiler too.
#pragma once

#include <cstddef>
#include <string>

#include "cli/check.h"
#include "cli/gpxread.h"

enum PlaceFormat {
    kFormatUnknown,
    kFormatPoi,       // .asc, the device's own
    kFormatGpx,
    kFormatKml,
    kFormatKmz,       // a ZIP holding KML
    kFormatGeoJson,   // .geojson, .json
    kFormatCsv,       // .csv, .txt
    kFormatOv2,       // records of another family of navigation devices
};

// The format an extension names, any case; kFormatUnknown for another.
PlaceFormat FormatOfName(const wchar_t* path);

// The format of the file in by its first bytes where they decide it (a
// ZIP, XML with a GPX or KML root, JSON, OV2's first record), else
// byName: an extension that is missing or lies gives way to what the file
// is. A POI file is never guessed: .asc is taken at its word.
PlaceFormat FormatOfInput(const std::wstring& in, PlaceFormat byName);

// "GPX", "KML", ... for messages.
const wchar_t* FormatWords(PlaceFormat format);

// Reads the points of one kind from in, in file order, as ReadGpxPoints
// does for GPX. Formats without routes and tracks (CSV, OV2) have only
// waypoints, whatever which says (the command line refuses the options
// for them); KML and GeoJSON give the points of lines to --route and
// --track alike.
bool ReadPlaces(PlaceFormat format, const std::wstring& in, const std::wstring& inName, GpxPoints which,
                GpxPointSink onPoint, void* pointContext, CheckSink report, void* reportContext,
                GpxContents* contents);

// The readers of each format, beside GPX's.
bool ReadKmlPoints(const std::wstring& in, const std::wstring& inName, GpxPoints which, GpxPointSink onPoint,
                   void* pointContext, CheckSink report, void* reportContext, GpxContents* contents);
bool ReadKmzPoints(const std::wstring& in, const std::wstring& inName, GpxPoints which, GpxPointSink onPoint,
                   void* pointContext, CheckSink report, void* reportContext, GpxContents* contents);
bool ReadGeoJsonPoints(const std::wstring& in, const std::wstring& inName, GpxPoints which, GpxPointSink onPoint,
                       void* pointContext, CheckSink report, void* reportContext, GpxContents* contents);
bool ReadCsvPoints(const std::wstring& in, const std::wstring& inName, GpxPointSink onPoint, void* pointContext,
                   CheckSink report, void* reportContext, GpxContents* contents);
bool ReadOv2Points(const std::wstring& in, const std::wstring& inName, GpxPointSink onPoint, void* pointContext,
                   CheckSink report, void* reportContext, GpxContents* contents);

// A number as the search reads it, from n bytes: blanks round it allowed,
// nothing else; decimals only (no "inf", "nan" or hexadecimal). With
// decimalComma a single comma stands for the point. False when it is no
// finite number.
bool ReadDecimal(const char* s, size_t n, double* out, bool decimalComma = false);

// Bytes for a message: ASCII as it stands, anything else "?", at most 40.
std::wstring Shown(const char* s, size_t n);

// Where a point's numbers were read: a latitude beyond ±90 or a longitude
// beyond ±180 becomes its problem, in the words every reader uses.
void CheckRange(GpxPoint* point, const char* latText, size_t latLen, const char* lonText, size_t lonLen);

// UTF-8 text appended as wide text, up to cap units; full once it is cut.
void AppendUtf8(wchar_t* to, size_t* len, bool* full, size_t cap, const char* s, size_t n);

// The parser's UTF-8 appended to point->nameUtf8 as it is, up to
// kGpxFieldBytes.
void AppendNameUtf8(GpxPoint* point, const char* s, size_t n);

// Says that IN does not open ("NAME: cannot read it (...)"); false.
bool ReportUnreadable(CheckSink sink, void* context, const std::wstring& name);

// A reader's report at a byte offset (binary formats): "NAME: byte N: message".
bool ReportAtByte(CheckSink sink, void* context, const std::wstring& name, long long offset,
                  const std::wstring& message);
