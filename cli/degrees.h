// Coordinates written with a fixed count of decimals, the same digits on
// every build.
// Platform-neutral: no Windows header, builds with the host compiler too.
#pragma once

#include <cstddef>
#include <string>

// A coordinate with a fixed count of decimals (at most 9), rounded from
// the double's exact value, half to even: the same digits on every build,
// whatever its C library's printf does.
std::wstring FormatDegrees(double value, int decimals);

// The same into out, which holds kDegreesChars; the count of characters
// written before the terminating zero.
constexpr size_t kDegreesChars = 40;
size_t FormatDegreesTo(double value, int decimals, wchar_t* out);
size_t FormatDegreesTo(double value, int decimals, char* out);
