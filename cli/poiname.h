// A place's name as one entry of the device's list shows it: chosen among
// the texts a reader kept, tidied, and cut to fit its POI line.
// Platform-neutral: no Windows header, builds with the host compiler too.
#pragma once

#include <cstddef>

#include "cli/gpxread.h"
#include "text/cp1252.h"

// The name of point into out (3 * room bytes): the first of name, desc
// and cmt that holds more than white space; white space at its ends
// dropped, a line break with the blanks round it made one space, other
// control characters a space each, a double quote (which ends the name on
// the device) a single one; cut to room UTF-16 units, never between the
// halves of a pair, with no blank left at the cut. Its characters are
// added to fit. In Windows-1252 where cp1252 asks for it and fit, after,
// says every name fits; else in UTF-8. The count of bytes.
size_t PoiLineName(const GpxPoint& point, size_t room, unsigned char* out, Cp1252Utf8Check* fit, bool cp1252);
