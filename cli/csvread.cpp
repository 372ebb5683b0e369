// CSV as spreadsheets and POI databases write it: RFC 4180 quoting, the
// separator (comma, semicolon, tab or bar) found from the first line
// outside quotes, decimal commas where the separator is not a comma, and
// the columns named by a header row in the common spellings, else the
// order POI databases use: longitude, latitude, name. Read through the
// text layer, so that UTF-8 (with or without a byte order mark) and
// Windows-1252 are told apart as for a POI file.
#include <cstring>
#include <cwctype>
#include <memory>
#include <string>

#include "cli/placeread.h"
#include "text/textread.h"
#include "text/wtext.h"

namespace {

// A field longer than this is no place's: an unclosed quote swallowing
// the file, or no table at all. The file is refused, and memory stays flat.
constexpr size_t kMostFieldUnits = 64 * 1024;
// A number's field kept to read it; longer is no coordinate.
constexpr size_t kNumberUnits = 64;
// Columns looked at in the header row.
constexpr int kMostColumns = 1000;

enum Column { kLon, kLat, kName, kColumns };

struct CsvPass {
    wchar_t separator;          // 0 until the first line tells it
    bool header;                // the first record is being read as a header
    bool firstRecord;           // the first record is no header: read it again as a place
    int column[kColumns];       // the index of each, -1 none
    int rank[kColumns];         // of each header word taken: 2 a first choice, 1 a fallback (title, Bezeichnung)
    // The record being read.
    int field;                  // index of the field being read
    size_t fieldUnits;          // its length so far
    bool quoted, inQuotes, afterQuote;
    long recordLine, line;
    bool anyText;               // the record holds more than empty fields
    wchar_t number[2][kNumberUnits + 1];
    size_t numberLen[2];
    // Header names, each cut to a few letters (only short names count).
    wchar_t headerName[16];
    size_t headerLen;
    GpxPoint point;
    bool nameFull;
    GpxPointSink onPoint;
    void* pointContext;
    CheckSink sink;
    void* context;
    const std::wstring* name;
    bool stopped, refused;
    GpxContents contents;
};

// A header cell: its words against the common spellings of a column,
// also behind a prefix such as "geo_" or "poi:".
// The column a header cell names, -1 none; *rank as in CsvPass::rank.
int HeaderColumn(const wchar_t* cell, size_t n, int* rank)
{
    std::wstring s;
    for (size_t i = 0; i < n; i++)
        s += (wchar_t)std::towlower(cell[i]);
    while (!s.empty() && (s.back() == L' ' || s.back() == L'\t'))
        s.pop_back();
    const size_t b = s.find_first_not_of(L" \t");
    s = b == std::wstring::npos ? std::wstring() : s.substr(b);
    static const struct { const wchar_t* word; Column column; int rank; } kWords[] = {
        {L"lat", kLat, 2},      {L"latitude", kLat, 2}, {L"breite", kLat, 2},     {L"lon", kLon, 2},
        {L"lng", kLon, 2},      {L"long", kLon, 2},     {L"longitude", kLon, 2},  {L"l\u00e4nge", kLon, 2},
        {L"laenge", kLon, 2},   {L"name", kName, 2},    {L"title", kName, 1},     {L"bezeichnung", kName, 1},
    };
    *rank = 2;
    // GIS tables (QGIS, GDAL) name them X and Y, alone.
    if (s == L"x" || s == L"y")
        return s == L"x" ? kLon : kLat;
    for (const auto& w : kWords) {
        const size_t l = std::wcslen(w.word);
        if (s.size() < l || s.compare(s.size() - l, l, w.word) != 0)
            continue;
        if (s.size() == l || !std::iswalpha(s[s.size() - l - 1])) {
            *rank = w.rank;
            return w.column;
        }
    }
    return -1;
}

bool ReportHere(CsvPass* c, long line, const std::wstring& message)
{
    if (!ReportAt(c->sink, c->context, *c->name, line, message))
        c->stopped = true;
    return !c->stopped;
}

// A field's character, kept where its column is wanted.
void Keep(CsvPass* c, wchar_t ch)
{
    if (++c->fieldUnits > kMostFieldUnits) {
        if (!c->refused)
            ReportHere(c, c->recordLine,
                       L"a field longer than " + std::to_wstring(kMostFieldUnits / 1024) +
                           L" Ki characters: no table of places holds one (a quote never closed?)");
        c->refused = true;
        return;
    }
    if (ch != L' ' && ch != L'\t')
        c->anyText = true;
    if (c->header) {
        if (c->headerLen < 15)
            c->headerName[c->headerLen] = ch;
        c->headerLen++;
        return;
    }
    for (int k = kLon; k <= kLat; k++)
        if (c->field == c->column[k] && c->numberLen[k] < kNumberUnits + 1)
            c->number[k][c->numberLen[k]++] = ch;
    if (c->field == c->column[kName] && !c->nameFull) {
        if (c->point.textLen[kGpxName] < kGpxFieldUnits)
            c->point.text[kGpxName][c->point.textLen[kGpxName]++] = ch;
        else
            c->nameFull = true;
    }
}

void EndField(CsvPass* c)
{
    if (c->header && c->field < kMostColumns) {
        int rank;
        const int k = HeaderColumn(c->headerName, c->headerLen < 16 ? c->headerLen : 0, &rank);
        // name before title and Bezeichnung; the first of each rank counts.
        if (k >= 0 && rank > c->rank[k]) {
            c->column[k] = c->field;
            c->rank[k] = rank;
        }
    }
    c->field++;
    c->fieldUnits = 0;
    c->headerLen = 0;
    c->quoted = c->inQuotes = c->afterQuote = false;
}

// A number of a record's field, as the search reads it.
bool NumberOf(CsvPass* c, int k, double* out)
{
    char bytes[kNumberUnits + 1];
    const size_t n = c->numberLen[k];
    if (n > kNumberUnits)
        return false;
    for (size_t i = 0; i < n; i++) {
        if (c->number[k][i] > 0x7F)
            return false;
        bytes[i] = (char)c->number[k][i];
    }
    return ReadDecimal(bytes, n, out, c->separator != L',');
}

std::wstring ShownField(const CsvPass* c, int k)
{
    std::wstring s(c->number[k], c->numberLen[k] < 40 ? c->numberLen[k] : 40);
    for (wchar_t& ch : s)
        if (ch < 0x20 || ch >= 0x7F)
            ch = L'?';
    return s;
}

void EndRecord(CsvPass* c)
{
    EndField(c);
    const int fields = c->field;
    if (c->header) {
        c->header = false;
        if (c->column[kLat] < 0 || c->column[kLon] < 0) {
            // No header: this first record is a place, in the POI order;
            // the caller feeds it once more.
            c->column[kLon] = 0;
            c->column[kLat] = 1;
            c->column[kName] = 2;
            c->firstRecord = true;
        }
    } else if (c->anyText) {
        GpxPoint& p = c->point;
        p.line = c->recordLine;
        p.offset = -1;
        p.problem.clear();
        c->contents.points[kGpxWaypoints]++;
        if (fields <= c->column[kLon] || c->numberLen[kLon] == 0)
            p.problem = L"no longitude (column " + std::to_wstring(c->column[kLon] + 1) + L")";
        else if (!NumberOf(c, kLon, &p.lon))
            p.problem = L"longitude \"" + ShownField(c, kLon) + L"\" is not a number";
        else if (fields <= c->column[kLat] || c->numberLen[kLat] == 0)
            p.problem = L"no latitude (column " + std::to_wstring(c->column[kLat] + 1) + L")";
        else if (!NumberOf(c, kLat, &p.lat))
            p.problem = L"latitude \"" + ShownField(c, kLat) + L"\" is not a number";
        else {
            char lat[kNumberUnits], lon[kNumberUnits];
            for (size_t i = 0; i < c->numberLen[kLat]; i++)
                lat[i] = (char)c->number[kLat][i];
            for (size_t i = 0; i < c->numberLen[kLon]; i++)
                lon[i] = (char)c->number[kLon][i];
            CheckRange(&p, lat, c->numberLen[kLat], lon, c->numberLen[kLon]);
        }
        if (!c->onPoint(c->pointContext, p))
            c->stopped = true;
    }
    c->field = 0;
    c->anyText = false;
    c->numberLen[0] = c->numberLen[1] = 0;
    c->point.textLen[kGpxName] = 0;
    c->nameFull = false;
}

// The separator: of those the first line holds outside quotes, tab, then
// semicolon, then bar, then comma (a semicolon line may hold decimal
// commas; a comma line seldom holds the others outside quotes).
wchar_t FindSeparator(const wchar_t* line)
{
    bool quotes = false, seen[4] = {};
    static const wchar_t kSeparators[4] = {L'\t', L';', L'|', L','};
    for (const wchar_t* p = line; *p != L'\0' && *p != L'\n'; p++) {
        if (*p == L'"')
            quotes = !quotes;
        for (int i = 0; i < 4 && !quotes; i++)
            seen[i] = seen[i] || *p == kSeparators[i];
    }
    for (int i = 0; i < 4; i++)
        if (seen[i])
            return kSeparators[i];
    return L',';
}

void Feed(CsvPass* c, wchar_t ch)
{
    if (c->fieldUnits == 0 && !c->quoted && ch == L'"') {
        c->quoted = c->inQuotes = true;
        c->fieldUnits = 1;   // an empty quoted field is still a field begun
        c->anyText = true;
        return;
    }
    if (c->inQuotes) {
        if (ch == L'"') {
            c->inQuotes = false;
            c->afterQuote = true;
            return;
        }
        Keep(c, ch);
        return;
    }
    if (c->afterQuote && ch == L'"') {   // "" inside quotes: one quote
        c->inQuotes = true;
        c->afterQuote = false;
        Keep(c, ch);
        return;
    }
    c->afterQuote = false;
    if (ch == c->separator)
        EndField(c);
    else if (ch == L'\n')
        EndRecord(c);
    else if (ch != L'\r')
        Keep(c, ch);
}

}  // namespace

bool ReadCsvPoints(const std::wstring& in, const std::wstring& inName, GpxPointSink onPoint, void* pointContext,
                   CheckSink report, void* reportContext, GpxContents* contents)
{
    *contents = GpxContents{};
    auto reader = std::make_unique<TextReader>();
    if (!TextOpenRead(reader.get(), in.c_str())) {
        ReportUnreadable(report, reportContext, inName);
        return false;
    }
    auto c = std::make_unique<CsvPass>();
    c->onPoint = onPoint;
    c->pointContext = pointContext;
    c->sink = report;
    c->context = reportContext;
    c->name = &inName;
    c->header = true;
    for (int k = 0; k < kColumns; k++)
        c->column[k] = -1;
    c->line = 1;
    c->recordLine = 1;
    Text piece;
    std::wstring first;   // the first record, fed again where it is no header
    bool atRecordStart = true;
    auto take = [&](wchar_t ch) {
        if (atRecordStart) {
            c->recordLine = c->line;
            atRecordStart = false;
        }
        const bool header = c->header;
        if (header && first.size() < kMostFieldUnits)
            first += ch;
        Feed(c.get(), ch);
        if (ch == L'\n') {
            c->line++;
            atRecordStart = !c->inQuotes;
        }
        if (header && !c->header && c->firstRecord) {
            c->firstRecord = false;
            const long next = c->line;
            c->recordLine = 1;
            for (const wchar_t again : first)
                Feed(c.get(), again);
            c->line = next;
        }
    };
    while (!c->stopped && !c->refused && TextReadLine(reader.get(), piece, kTextLen)) {
        if (c->separator == 0)
            c->separator = FindSeparator(piece);
        for (const wchar_t* p = piece; *p != L'\0' && !c->stopped && !c->refused; p++)
            take(*p);
    }
    const bool failed = TextReadFailed(reader.get());
    TextClose(reader.get());
    if (failed) {
        ReportAt(report, reportContext, inName, 0, L"cannot read it: a read failed part way");
        return false;
    }
    if (c->inQuotes && !c->stopped && !c->refused) {
        ReportAt(report, reportContext, inName, c->recordLine,
                 L"a quote opened here is never closed (the file is cut off?)");
        return false;
    }
    if (!atRecordStart && !c->stopped && !c->refused)
        take(L'\n');   // a last line without a line feed
    if (c->stopped || c->refused)
        return false;
    *contents = c->contents;
    contents->gpxRoot = true;
    return !c->stopped;
}
