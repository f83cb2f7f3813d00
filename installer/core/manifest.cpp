/*
 * Converts the suite manifest between JSON text and its structs. decode() parses the text, then
 * walks it top down through small helpers that check presence and type and build the member's path
 * for the error. encode() writes the same shape back through write(), which checks the encoding of
 * each text, so decode() reads its output as an equal manifest.
 */
#include "manifest.h"
#include "unicode_text.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

namespace {

using Value = rapidjson::Value;

// Iterative parsing keeps hostile nesting depth off the stack; strings must be
// valid UTF-8, as the platform's decoder demands.
constexpr unsigned parseFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag;

std::string text(const Value& v) { return {v.GetString(), v.GetStringLength()}; }

// where is the path prefix including its final dot, or empty at the top level. The returned
// reference points into the parsed document and is valid while that lives. FindMember stops at the
// first match, so a repeated member such as name keeps its first value.
const Value& member(const Value& object, const char* key, const std::string& where)
{
    auto it = object.FindMember(key);
    if (it == object.MemberEnd())
        throw DecodingError("Manifest member \"" + where + key + "\" is missing.");
    return it->value;
}

std::string string(const Value& v, const std::string& path)
{
    if (!v.IsString())
        throw DecodingError("Manifest member \"" + path + "\" must be a string.");
    return text(v);
}

std::string stringMember(const Value& object, const char* key, const std::string& where)
{
    return string(member(object, key, where), where + key);
}

PluginManifest decodePlugin(const Value& v, const std::string& path)
{
    if (!v.IsObject())
        throw DecodingError("Manifest member \"" + path + "\" must be an object.");
    // For path "plugins[2]" a missing name is reported as "plugins[2].name".
    const std::string where = path + ".";
    PluginManifest plugin;
    plugin.name = stringMember(v, "name", where);
    const Value& files = member(v, "files", where);
    if (!files.IsObject())
        throw DecodingError("Manifest member \"" + where + "files\" must be an object.");
    // An empty files object is accepted here; InstallerCore::validate() refuses it.
    for (auto it = files.MemberBegin(); it != files.MemberEnd(); ++it) {
        std::string key = text(it->name);
        // A repeated key keeps its last value, as the platform's decoder does.
        plugin.files[key] = string(it->value, where + "files[\"" + key + "\"]");
    }
    return plugin;
}

using Writer = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

// Keys and values alike go through here because the writer, as set up, does not check the encoding
// itself.
void write(Writer& writer, const std::string& s, bool key = false)
{
    // A file name that is not UTF-8 would make a manifest no decoder accepts.
    if (!unicode_text::isValidUtf8(s))
        throw std::invalid_argument("Cannot write manifest text that is not valid UTF-8.");
    auto length = static_cast<rapidjson::SizeType>(s.size());
    key ? writer.Key(s.data(), length) : writer.String(s.data(), length);
}

} // namespace

SuiteManifest SuiteManifest::decode(std::string_view json)
{
    rapidjson::Document document;
    // Anything but white space after the top-level value is a parse error too.
    document.Parse<parseFlags>(json.data(), json.size());
    if (document.HasParseError())
        throw DecodingError(std::string("The manifest is not valid JSON: ") +
                            rapidjson::GetParseError_En(document.GetParseError()) + " (at byte " +
                            std::to_string(document.GetErrorOffset()) + ")");
    if (!document.IsObject())
        throw DecodingError("The manifest must be a JSON object.");

    SuiteManifest manifest;
    manifest.product = stringMember(document, "product", "");
    manifest.version = stringMember(document, "version", "");
    manifest.architecture = stringMember(document, "architecture", "");
    const Value& plugins = member(document, "plugins", "");
    if (!plugins.IsArray())
        throw DecodingError("Manifest member \"plugins\" must be an array.");
    for (rapidjson::SizeType i = 0; i < plugins.Size(); ++i)
        manifest.plugins.push_back(decodePlugin(plugins[i], "plugins[" + std::to_string(i) + "]"));
    return manifest;
}

// files is an ordered map, so equal manifests give byte-identical text whatever order the files
// were added in.
std::string SuiteManifest::encode() const
{
    rapidjson::StringBuffer buffer;
    Writer writer(buffer);
    writer.SetIndent(' ', 2);
    writer.StartObject();
    write(writer, "product", true);
    write(writer, product);
    write(writer, "version", true);
    write(writer, version);
    write(writer, "architecture", true);
    write(writer, architecture);
    write(writer, "plugins", true);
    writer.StartArray();
    for (const PluginManifest& plugin : plugins) {
        writer.StartObject();
        write(writer, "name", true);
        write(writer, plugin.name);
        write(writer, "files", true);
        writer.StartObject();
        for (const auto& [path, digest] : plugin.files) {
            write(writer, path, true);
            write(writer, digest);
        }
        writer.EndObject();
        writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}
