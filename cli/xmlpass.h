// One pass of expat over XML from any source of bytes (a file, a member of
// a ZIP as it inflates): streaming, in flat memory, no external entity or
// DTD ever loaded, elements nested no deeper than kXmlMostDepth, and every
// way it can fail put into the same words. GPX's and KML's readers walk
// their trees on it.
// Platform-neutral: no Windows header, builds with the host compiler too.
#pragma once

#include <cstddef>
#include <string>

#include <expat.h>

#include "cli/check.h"

// Elements nested deeper than this are no file a program wrote: the file
// is refused, so that expat's stack of open elements stays small.
constexpr int kXmlMostDepth = 1000;

// expat gives names as "namespace\x01local" (or "local" alone).
constexpr char kXmlNamespaceMark = '\x01';

// Where the bytes come from: read gives up to cap bytes, 0 at the end, or
// -1 when it failed, with failure set to say why ("cannot read it: ...").
struct XmlSource {
    void* context;
    long (*read)(XmlSource* source, char* buffer, size_t cap);
    std::wstring failure;
};

// What every pass keeps, whatever its format: the reader's own record
// begins with it, and is expat's user data.
struct XmlWalk {
    XML_Parser parser;
    int depth;                      // of the element open, 0 outside the root
    bool tooDeep;
    bool stopped;                   // a sink stopped the reading
    std::wstring unknownEncoding;   // the name of an encoding not read
    const wchar_t* format;          // "GPX", "KML": what no file nested so deep is
    CheckSink sink;
    void* context;
    const std::wstring* name;       // IN as the user gave it
};

// At every start tag, before anything else: false when it lies deeper
// than kXmlMostDepth, and the pass stops.
bool XmlEnter(XmlWalk* walk);

// The local name of an element; its namespace through ns and nsLen
// (nullptr, 0 where it has none).
const char* XmlLocalName(const char* name, const char** ns, size_t* nsLen);

// The line expat is at.
long XmlLine(const XmlWalk* walk);

// Runs walk over source with the handlers (their user data: walk);
// false, with the reason reported as "NAME:LINE: message", when the
// source fails or the XML is not well-formed, or when a sink stopped it.
bool XmlWalkOver(XmlWalk* walk, XmlSource* source, XML_StartElementHandler start, XML_EndElementHandler end,
                 XML_CharacterDataHandler text);

// The file at path as a source.
bool XmlFileSource(const std::wstring& path, XmlSource* source);
void XmlCloseFileSource(XmlSource* source);
