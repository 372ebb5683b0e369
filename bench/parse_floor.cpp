// The floor under convert's readers: the parser alone over a file, with
// nothing done for what it finds (expat with no handlers, RapidJSON's
// reader with a null handler), read as convert reads it.
//   parse_floor xml|json FILE
#include <cstdio>
#include <cstring>

#include <expat.h>
#include <rapidjson/filereadstream.h>
#include <rapidjson/reader.h>

namespace {

int Xml(FILE* f)
{
    XML_Parser parser = XML_ParserCreateNS(nullptr, '\x01');
    for (;;) {
        void* buf = XML_GetBuffer(parser, 64 * 1024);
        const size_t got = std::fread(buf, 1, 64 * 1024, f);
        if (XML_ParseBuffer(parser, (int)got, got == 0) != XML_STATUS_OK) {
            std::fprintf(stderr, "parse_floor: XML error\n");
            return 1;
        }
        if (got == 0)
            break;
    }
    XML_ParserFree(parser);
    return 0;
}

int Json(FILE* f)
{
    static char buffer[64 * 1024];
    rapidjson::FileReadStream stream(f, buffer, sizeof buffer);
    rapidjson::BaseReaderHandler<> none;
    rapidjson::Reader reader;
    const bool ok = !reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag>(stream, none)
                         .IsError();
    if (!ok)
        std::fprintf(stderr, "parse_floor: JSON error\n");
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    FILE* f = argc == 3 ? std::fopen(argv[2], "rb") : nullptr;
    if (f == nullptr) {
        std::fprintf(stderr, "usage: parse_floor xml|json FILE\n");
        return 2;
    }
    const int status = std::strcmp(argv[1], "xml") == 0 ? Xml(f) : Json(f);
    std::fclose(f);
    return status;
}
