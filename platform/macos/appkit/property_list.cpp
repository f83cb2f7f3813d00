/*
 * Pulls one string out of an XML property list in a single expat pass, without building a tree.
 * topLevelString registers callbacks that forward to a Reader, which counts element depth and
 * remembers the last key, so that a value can be matched to it when its element closes. Bad
 * structure stops the parser, and a result is given only once the whole text has parsed.
 */
#include "property_list.h"

#include <expat.h>

#include <cstring>
#include <memory>

namespace property_list {

namespace {

// Depths: 1 <plist>, 2 the top-level <dict>, 3 its keys and values.
struct Reader {
    XML_Parser parser;
    std::string_view wanted;
    int depth = 0;
    bool valid = true;
    bool sawDict = false;
    bool collecting = false;
    std::string text{};
    std::optional<std::string> pendingKey{};
    bool expectValue = false;
    std::optional<std::string> found{};

    // XML_FALSE makes the stop final: XML_Parse then reports an error, and a string found earlier
    // is not returned.
    void invalid()
    {
        valid = false;
        XML_StopParser(parser, XML_FALSE);
    }

    void start(const char* name)
    {
        ++depth;
        if (depth == 1) {
            if (std::strcmp(name, "plist") != 0)
                invalid();
        } else if (depth == 2) {
            if (sawDict || std::strcmp(name, "dict") != 0)
                invalid();
            sawDict = true;
        } else if (depth == 3) {
            bool isKey = std::strcmp(name, "key") == 0;
            // In <key>a</key><key>b</key> the second key arrives with isKey and expectValue both
            // true, so the list is refused. A value with no key before it has both false and fails
            // too.
            if (isKey == expectValue) {
                invalid(); // keys and values must alternate
                return;
            }
            collecting = isKey || std::strcmp(name, "string") == 0;
            text.clear();
        } else if (depth == 4) {
            collecting = false; // the value is a collection; its insides are not ours
        }
    }

    void end(const char* name)
    {
        if (depth == 3) {
            if (std::strcmp(name, "key") == 0) {
                pendingKey = text;
                expectValue = true;
            } else {
                // The text is judged at the end tag because expat may deliver it in several
                // pieces. If the wanted key occurs twice, a later string value replaces the
                // earlier one.
                if (collecting && pendingKey == wanted && std::strcmp(name, "string") == 0)
                    found = text;
                pendingKey.reset();
                expectValue = false;
            }
            collecting = false;
        }
        --depth;
    }
};

} // namespace

std::optional<std::string> topLevelString(std::string_view xml, std::string_view key)
{
    std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(XML_ParserCreate(nullptr), XML_ParserFree);
    if (!parser)
        return std::nullopt;
    // The callbacks reach this object through the user data pointer, so it must outlive the
    // XML_Parse call.
    Reader reader{parser.get(), key};
    XML_SetUserData(parser.get(), &reader);
    XML_SetElementHandler(
        parser.get(),
        [](void* data, const XML_Char* name, const XML_Char**) { static_cast<Reader*>(data)->start(name); },
        [](void* data, const XML_Char* name) { static_cast<Reader*>(data)->end(name); });
    XML_SetCharacterDataHandler(parser.get(), [](void* data, const XML_Char* s, int length) {
        auto* self = static_cast<Reader*>(data);
        if (self->collecting && self->depth == 3)
            self->text.append(s, static_cast<size_t>(length));
    });
    // XML_Parse takes its length as an int, so longer text is turned away before the cast.
    if (xml.size() > static_cast<size_t>(INT32_MAX))
        return std::nullopt;
    if (XML_Parse(parser.get(), xml.data(), static_cast<int>(xml.size()), XML_TRUE) != XML_STATUS_OK || !reader.valid ||
        !reader.sawDict)
        return std::nullopt;
    return reader.found;
}

} // namespace property_list
