// KML from any source of bytes: a file (ReadKmlPoints in placeread.h) or
// the member of a KMZ as it inflates.
// Platform-neutral: no Windows header, builds with the host compiler too.
#pragma once

#include <string>

#include "cli/gpxread.h"
#include "cli/xmlpass.h"

bool ReadKmlFrom(XmlSource* source, const std::wstring& inName, GpxPoints which, GpxPointSink onPoint,
                 void* pointContext, CheckSink report, void* reportContext, GpxContents* contents);
