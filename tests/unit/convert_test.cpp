// Coordinates as convert writes them: the same digits on every build;
// numbers as its readers read them, and formats as it tells them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <random>
#include <string>

#include "cli/degrees.h"
#include "cli/placeread.h"
#include "cli/poiname.h"
#include "tempfiles.h"

namespace {

TEST(FormatDegrees, RoundsTheExactValueHalfToEven)
{
    struct Case {
        double value;
        int decimals;
        const wchar_t* text;
    } cases[] = {
        {0, 6, L"0.000000"},
        {180, 6, L"180.000000"},
        {-116.80858145467937, 6, L"-116.808581"},
        {0.0000005, 6, L"0.000000"},        // just below a half: 4.99999999999999977e-07
        {0.0000025, 6, L"0.000003"},        // just above: 2.50000000000000010e-06
        {0.5, 0, L"0"},                     // exact halves go to the even digit
        {1.5, 0, L"2"},
        {2.5, 0, L"2"},
        {-0.0000001, 6, L"0.000000"},       // no "-0"
        {-0.0000006, 6, L"-0.000001"},
        {48.1234565, 6, L"48.123457"},      // 48.12345650000000319...
        {8.682127, 9, L"8.682127000"},
        {1e-300, 6, L"0.000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDegrees(c.value, c.decimals), c.text) << c.value;
}

#ifndef _WIN32
TEST(FormatDegrees, AgreesWithTheCorrectlyRoundedPrintf)
{
    // glibc's printf rounds the exact binary value; Windows' need not,
    // which is why convert has its own.
    std::mt19937_64 rng(6);
    std::uniform_real_distribution<double> degrees(-180, 180);
    for (int i = 0; i < 200000; i++) {
        const double v = i % 2 ? degrees(rng) : (double)(int64_t)(degrees(rng) * 2e6) / 2e6;  // halves too
        const int decimals = i % 3 == 0 ? 9 : 6;
        wchar_t want[64];
        std::swprintf(want, 64, L"%.*f", decimals, v);
        std::wstring expected = want;
        if (expected.find_first_not_of(L"-0.") == std::wstring::npos && expected[0] == L'-')
            expected.erase(0, 1);
        ASSERT_EQ(FormatDegrees(v, decimals), expected) << i;
        char bytes[kDegreesChars];
        const size_t n = FormatDegreesTo(v, decimals, bytes);
        ASSERT_EQ(std::wstring(bytes, bytes + n), expected) << i;   // the POI writer's form
    }
}
#endif

// The search's number reader for bytes against strtod, the plain
// reference, on the decimals convert's readers meet.
TEST(ReadDecimal, ReadsAsStrtodAndRefusesWhatIsNoDecimal)
{
    std::mt19937_64 rng(7);
    for (int i = 0; i < 100000; i++) {
        char text[40];
        const int digits = (int)(rng() % 12);
        std::snprintf(text, sizeof text, "%s%llu.%0*llu", rng() % 2 ? "-" : "", (unsigned long long)(rng() % 200),
                      digits + 1, (unsigned long long)(rng() % 1000000000000ull));
        double ours;
        ASSERT_TRUE(ReadDecimal(text, std::strlen(text), &ours)) << text;
        ASSERT_EQ(ours, std::strtod(text, nullptr)) << text;
    }
    struct Case {
        const char* text;
        bool decimalComma, read;
        double value;
    } cases[] = {
        {" 8.68 ", false, true, 8.68},   {"50,11", true, true, 50.11},    {"50,11", false, false, 0},
        {"5,0,1", true, false, 0},       {"1e2", false, true, 100},       {"0x1p3", false, false, 0},
        {"inf", false, false, 0},        {"nan", false, false, 0},        {"1e999", false, false, 0},
        {"", false, false, 0},           {"-", false, false, 0},          {"8.6east", false, false, 0},
        {"00000000000000000000000000000000000000000000000000000000000000000000008.5", false, true, 8.5},
    };
    for (const Case& c : cases) {
        double value = 0;
        EXPECT_EQ(ReadDecimal(c.text, std::strlen(c.text), &value, c.decimalComma), c.read) << c.text;
        if (c.read) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

// A name kept as the parser's UTF-8 goes out as it is (or as Windows-1252)
// where nothing needs tidying: the same bytes, and the same verdict on
// Windows-1252, as the wide path (the reference) gives, name after name.
TEST(PoiLineName, BytesAsTheyCameAgreeWithTheWidePath)
{
    // The first seven fit Windows-1252, as most names do.
    static const char* const kPieces[] = {
        "a", "Zugspitze", " ", "\"", "\xc3\xa4", "\xc3\x9f", "\xc2\xa0", "\n", "\r\n ", "\t", "\x1f", "\x7f",
        "\xc2\x85", "\xe2\x82\xac", "\xe2\x80\x93", "\xf0\x9f\x98\x80", "\xff", "\xc3", "\xc3\x83\xc2\xa4", "\xd0\x96",
    };
    std::mt19937 rng(29);
    auto fast = std::make_unique<GpxPoint>(), wide = std::make_unique<GpxPoint>();
    Cp1252Utf8Check fastFit = {}, wideFit = {};
    for (int i = 0; i < 20000; i++) {
        std::string name;
        for (int pieces = (int)(rng() % 10); pieces > 0; pieces--)
            name += kPieces[rng() % (i % 2 ? 7 : sizeof kPieces / sizeof *kPieces)];
        if (i % 1000 == 0)
            name = std::string(1500, 'a') + name;   // cut
        const size_t room = i % 5 == 0 ? 1 + rng() % 12 : 1000;
        fast->nameUtf8 = name.data();
        fast->nameUtf8Len = name.size();
        wide->textLen[kGpxName] = 0;
        bool full = false;
        AppendUtf8(wide->text[kGpxName], &wide->textLen[kGpxName], &full, kGpxFieldUnits, name.data(), name.size());
        unsigned char a[4 * kGpxFieldUnits], b[4 * kGpxFieldUnits];
        const bool cp1252 = i % 3 != 0;   // a file in Windows-1252 so far, or in UTF-8
        const size_t na = PoiLineName(*fast, room, a, &fastFit, cp1252),
                     nb = PoiLineName(*wide, room, b, &wideFit, cp1252);
        ASSERT_EQ(std::string(a, a + na), std::string(b, b + nb)) << i << " " << name;
        ASSERT_EQ(fastFit.unfit, wideFit.unfit) << i << " " << name;
        ASSERT_EQ(fastFit.invalid, wideFit.invalid) << i << " " << name;
        ASSERT_EQ(fastFit.sawHigh, wideFit.sawHigh) << i << " " << name;
        ASSERT_EQ(fastFit.pending.count, wideFit.pending.count) << i << " " << name;
        // The check of UTF-8 bytes itself, on any valid text.
        wide->text[kGpxName][wide->textLen[kGpxName]] = L'\0';
        if (!full && std::wcschr(wide->text[kGpxName], 0xFFFD) == nullptr) {
            Cp1252Utf8Check ofBytes = {}, ofText = {};
            Cp1252CheckUtf8(&ofBytes, (const unsigned char*)name.data(), name.size());
            Cp1252CheckText(&ofText, wide->text[kGpxName]);
            ASSERT_EQ(ofBytes.unfit, ofText.unfit) << name;
            ASSERT_EQ(Cp1252ReadsAsUtf8(&ofBytes), Cp1252ReadsAsUtf8(&ofText)) << name;
        }
        if (fastFit.unfit || rng() % 4 == 0)
            fastFit = wideFit = Cp1252Utf8Check{};   // a new file
    }
}

// A literal's bytes, NULs included.
#define BYTES(s) s, sizeof(s) - 1

// A file's format from its first bytes where they decide it, else from
// its name.
TEST(FormatOfInput, TheFirstBytesDecideWhereTheyCan)
{
    TempDir dir;
    struct Case {
        const char* bytes;
        size_t size;
        PlaceFormat byName, want;
    } cases[] = {
        {BYTES("PK\x03\x04rest"), kFormatCsv, kFormatKmz},
        {BYTES("\x02\x13\x00\x00\x00"), kFormatUnknown, kFormatOv2},
        {BYTES("\x01\x15\x00\x00\x00"), kFormatKml, kFormatOv2},          // a skipper first
        {BYTES("\x02\x02\x00\x00\x00"), kFormatUnknown, kFormatCsv},      // no record that short
        {BYTES("\xEF\xBB\xBF <?xml version='1.0'?><!-- gpx --><k:kml>"), kFormatGpx, kFormatKml},
        {BYTES("<?xml version='1.0'?>\n<gpx version='1.1'>"), kFormatKml, kFormatGpx},
        {BYTES("<rss/>"), kFormatGpx, kFormatGpx},                            // XML of no kind: the name says
        {BYTES("  {\"type\": \"Point\"}"), kFormatCsv, kFormatGeoJson},
        {BYTES("8.68,50.11,Frankfurt\n"), kFormatUnknown, kFormatCsv},
        {BYTES("8.68,50.11,Frankfurt\n"), kFormatPoi, kFormatPoi},           // .asc is taken at its word
        {BYTES(""), kFormatUnknown, kFormatUnknown},
    };
    int i = 0;
    for (const Case& c : cases) {
        const std::wstring path = dir.Write("in" + std::to_string(i++), std::string(c.bytes, c.size));
        EXPECT_EQ(FormatOfInput(path, c.byName), c.want) << i;
    }
    EXPECT_EQ(FormatOfInput(dir.Path("missing"), kFormatKml), kFormatKml);
    EXPECT_EQ(FormatOfName(L"Karte.KMZ"), kFormatKmz);
    EXPECT_EQ(FormatOfName(L"ordner.kml/datei"), kFormatUnknown);
    EXPECT_EQ(FormatOfName(L"export.GeoJSON"), kFormatGeoJson);
}

}  // namespace
