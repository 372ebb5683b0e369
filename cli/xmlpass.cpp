/*
 * Runs one expat parse over bytes pulled from an XmlSource and feeds the caller's element and text
 * handlers, with the XmlWalk as their user data. XmlWalkOver fills expat's own buffer through
 * source->read, block by block, until a zero-byte read or a stop. Handlers call XmlEnter to count
 * depth. The tooDeep flag, the kept encoding name and whether the input had ended then choose the
 * wording of the one error reported. XmlFileSource wraps a FILE for this loop, and
 * XmlCloseFileSource closes it afterwards.
 */
#include "cli/xmlpass.h"

#include <cstdio>
#include <cstring>

#include "cli/xmlencodings.h"
#include "text/fileio.h"

namespace {

// Bytes handed to expat at a time.
constexpr int kXmlBlock = 64 * 1024;

// The encodings expat does not know by the name a file gives, from our
// own maps; the name kept for the message where there is none.
int XMLCALL UnknownEncoding(void* data, const XML_Char* name, XML_Encoding* info)
{
    XmlWalk* w = (XmlWalk*)data;
    // Returning an error makes expat fail with XML_ERROR_UNKNOWN_ENCODING, which XmlErrorWords
    // words with the name kept here.
    if (MapXmlEncoding(name, info))
        return XML_STATUS_OK;
    w->unknownEncoding.clear();
    // At most 40 characters are kept: printable ASCII as it is, any other byte as '?'.
    for (const char* c = name; *c != '\0' && w->unknownEncoding.size() < 40; c++)
        w->unknownEncoding += (unsigned char)*c >= 0x20 && (unsigned char)*c < 0x7F ? (wchar_t)*c : L'?';
    return XML_STATUS_ERROR;
}

long ReadFile(XmlSource* source, char* buffer, size_t cap)
{
    FILE* f = (FILE*)source->context;
    const size_t got = std::fread(buffer, 1, cap, f);
    // A short count without an error is still data. Only ferror turns it into -1, so 0 always
    // means the end.
    return std::ferror(f) ? -1 : (long)got;
}

std::wstring XmlErrorWords(const XmlWalk* w, XML_Error error, bool last)
{
    std::wstring message = L"XML error: ";
    if (error == XML_ERROR_UNKNOWN_ENCODING && !w->unknownEncoding.empty())
        return message + L"the file's encoding \"" + w->unknownEncoding + L"\" is not one convert reads (" +
               kXmlEncodingsRead + L")";
    if (w->tooDeep)
        return message + L"elements nested deeper than " + std::to_wstring(kXmlMostDepth) + L"; no " + w->format +
               L" file is";
    // Depth above zero at the last block means the input stopped inside an element, for example
    // after "<gpx><wpt".
    if (last && w->depth > 0 &&
        (error == XML_ERROR_NO_ELEMENTS || error == XML_ERROR_UNCLOSED_TOKEN || error == XML_ERROR_PARTIAL_CHAR))
        return message + L"the file ends inside an element (cut off?)";
    const char* what = XML_ErrorString(error);
    for (const char* c = what != nullptr ? what : "error"; *c != '\0'; c++)
        message += (wchar_t)(unsigned char)*c;
    return message;
}

}  // namespace

bool XmlEnter(XmlWalk* walk)
{
    // Depth counts the element being entered, so the root is 1 and the 1001st nested level is
    // refused.
    if (++walk->depth <= kXmlMostDepth)
        return true;
    walk->tooDeep = true;
    // A non-resumable stop makes XML_ParseBuffer fail, and tooDeep then picks the depth message
    // over expat's own words.
    XML_StopParser(walk->parser, XML_FALSE);
    return false;
}

const char* XmlLocalName(const char* name, const char** ns, size_t* nsLen)
{
    // For "ns\x01wpt", ns points at "ns" with nsLen 2 and "wpt" is returned. The namespace is not
    // NUL-terminated, hence its length.
    const char* mark = std::strchr(name, kXmlNamespaceMark);
    if (mark == nullptr) {
        *ns = nullptr;
        *nsLen = 0;
        return name;
    }
    *ns = name;
    *nsLen = (size_t)(mark - name);
    return mark + 1;
}

long XmlLine(const XmlWalk* walk)
{
    return (long)XML_GetCurrentLineNumber(walk->parser);
}

bool XmlWalkOver(XmlWalk* w, XmlSource* source, XML_StartElementHandler start, XML_EndElementHandler end,
                 XML_CharacterDataHandler text)
{
    XML_Parser parser = XML_ParserCreateNS(nullptr, kXmlNamespaceMark);
    if (parser == nullptr) {
        ReportAt(w->sink, w->context, *w->name, 0, L"out of memory");
        return false;
    }
    w->parser = parser;
    w->depth = 0;
    w->tooDeep = w->stopped = false;
    XML_SetUserData(parser, w);
    XML_SetElementHandler(parser, start, end);
    XML_SetCharacterDataHandler(parser, text);
    XML_SetUnknownEncodingHandler(parser, UnknownEncoding, w);
    // No external entity or DTD is ever loaded (expat's default; said here
    // so that it stays so).
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
    bool ok = true;
    for (;;) {
        // Expat's own buffer avoids a copy, and each one must be handed to XML_ParseBuffer before
        // the next is asked for.
        void* buf = XML_GetBuffer(parser, kXmlBlock);
        if (buf == nullptr) {
            ok = false;
            ReportAt(w->sink, w->context, *w->name, 0, L"out of memory");
            break;
        }
        const long got = source->read(source, (char*)buf, kXmlBlock);
        if (got < 0) {
            ok = false;
            ReportAt(w->sink, w->context, *w->name, 0, L"cannot read it: " + source->failure);
            break;
        }
        // The final call lets expat report anything left unclosed.
        const bool last = got == 0;
        if (XML_ParseBuffer(parser, (int)got, last) != XML_STATUS_OK) {
            ok = false;
            if (w->stopped)
                break;   // a sink stopped it: nothing more can be said
            ReportAt(w->sink, w->context, *w->name, XmlLine(w), XmlErrorWords(w, XML_GetErrorCode(parser), last));
            break;
        }
        if (last || w->stopped)
            break;
    }
    XML_ParserFree(parser);
    // A stop by a sink counts as failure even though parsing itself succeeded.
    return ok && !w->stopped;
}

bool XmlFileSource(const std::wstring& path, XmlSource* source)
{
    FILE* f = OpenFileWide(path.c_str(), "rb");
    // The context is stored even when null, and XmlCloseFileSource skips a null context.
    source->context = f;
    source->read = ReadFile;
    source->failure = L"a read failed part way";
    return f != nullptr;
}

void XmlCloseFileSource(XmlSource* source)
{
    if (source->context != nullptr)
        std::fclose((FILE*)source->context);
    source->context = nullptr;
}
