// Reading GPX (1.0 and 1.1) with expat, as a stream: memory stays flat
// whatever the size. No external entity or DTD is ever loaded.
// Platform-neutral: no Windows header, builds with the host compiler too.
#pragma once

#include <cstddef>
#include <string>

#include "cli/check.h"

// Which points of a GPX file are read.
enum GpxPoints {
    kGpxWaypoints,    // wpt
    kGpxRoutePoints,  // rtept of every route, in order: a tour
    kGpxTrackPoints,  // trkpt
};

// The texts of a point that may name it, in the order they are asked.
enum GpxField { kGpxNoField = -1, kGpxName, kGpxDesc, kGpxCmt, kGpxFields };

// Text kept of a name, desc or cmt: more than a line of the list can show.
constexpr size_t kGpxFieldUnits = 1100;

// UTF-8 bytes enough for kGpxFieldUnits units of any text: a unit takes
// at most three (a pair of them, four).
constexpr size_t kGpxFieldBytes = 3 * kGpxFieldUnits;

// One point as read, from GPX or any other format convert reads (the
// others fill only the name).
struct GpxPoint {
    long line;              // where its element starts
    long long offset;       // where its record starts in a binary file (OV2), else -1
    double lat, lon;        // degrees, where problem is empty
    std::wstring problem;   // why it has no usable position; empty when it has one
    wchar_t text[kGpxFields][kGpxFieldUnits + 1];
    size_t textLen[kGpxFields];
    // The name as the parser gave it, UTF-8 (at most kGpxFieldBytes), where
    // a reader keeps it so: it then stands for text[kGpxName]. Most names
    // go out as these bytes, without a round trip through wide text.
    char* nameUtf8;
    size_t nameUtf8Len;
};

// What a file holds besides the points asked for, to say why none were.
struct GpxContents {
    bool gpxRoot;                 // it is a file of its format (for GPX: its root element is GPX's)
    bool linesEither;             // --route and --track both take the points of lines (KML, GeoJSON)
    long points[3];               // points of each kind (a GpxPoints)
};

// Takes each point; false stops the reading (the report cannot be written).
typedef bool (*GpxPointSink)(void* context, const GpxPoint& point);

// Reads the points of one kind from the GPX file in, in document order.
// False, with the reason reported as "NAME:LINE: message" (NAME as the
// user gave the file), when it cannot be read or is not well-formed XML,
// or when a sink stopped it.
bool ReadGpxPoints(const std::wstring& in, const std::wstring& inName, GpxPoints which, GpxPointSink onPoint,
                   void* pointContext, CheckSink report, void* reportContext, GpxContents* contents);
