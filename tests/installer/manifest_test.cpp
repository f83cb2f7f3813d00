/*
 * Checks SuiteManifest in both directions, from JSON text with decode and back to text with
 * encode. The good cases compare the decoded fields or the complete text, and one round trip ties
 * the two directions together. Faulty inputs sit in a table of BadManifest rows, which a single
 * parameterised test runs through decode, comparing the exact text of the DecodingError. The last
 * cases give decode input that is very large, deeply nested or holds a NUL. The cases share only
 * constant data, so their order does not matter.
 */
#include "manifest.h"

#include <gtest/gtest.h>

namespace {

// Unknown members stand at both levels, "ignored" at the root and "extra" in a plug-in entry, and
// the first holds nested values that have to be skipped as a whole. The non-ASCII path must come
// through byte for byte.
const char* const validJson = R"({
  "product": "vl-plugins",
  "version": "0.1.1",
  "architecture": "arm64",
  "ignored": [1, 2, {"deep": null}],
  "plugins": [
    {"name": "VL Gate.vst3", "extra": true,
     "files": {"Contents/a.so": "00ff", "Contents/Resources/é": "11"}}
  ]
})";

TEST(SuiteManifestDecode, ReadsMembersAndIgnoresOthers)
{
    SuiteManifest m = SuiteManifest::decode(validJson);
    EXPECT_EQ(m.product, "vl-plugins");
    EXPECT_EQ(m.version, "0.1.1");
    EXPECT_EQ(m.architecture, "arm64");
    // An assertion, not an expectation, because the lines below index plugins[0].
    ASSERT_EQ(m.plugins.size(), 1u);
    EXPECT_EQ(m.plugins[0].name, "VL Gate.vst3");
    std::map<std::string, std::string> files{{"Contents/a.so", "00ff"}, {"Contents/Resources/é", "11"}};
    EXPECT_EQ(m.plugins[0].files, files);
}

TEST(SuiteManifestEncode, WritesMembersInOrder)
{
    // The file map is given with "b" first, but a std::map iterates by key, so the text must show
    // the key starting with "a" before it. The plug-ins are a list and keep the order given: Gate
    // stays ahead of Compressor. The quotes in a key have to be escaped, and a plug-in with no
    // files is written as {} on one line.
    SuiteManifest m{"vl-plugins",
                    "2.0 beta",
                    "arm64",
                    {{"VL Gate.vst3", {{"b", "22"}, {"a \"q\"", "11"}}}, {"VL Compressor.vst3", {}}}};
    // Written out by hand: product, version, architecture, plugins; name, files.
    const std::string expected = "{\n"
                                 "  \"product\": \"vl-plugins\",\n"
                                 "  \"version\": \"2.0 beta\",\n"
                                 "  \"architecture\": \"arm64\",\n"
                                 "  \"plugins\": [\n"
                                 "    {\n"
                                 "      \"name\": \"VL Gate.vst3\",\n"
                                 "      \"files\": {\n"
                                 "        \"a \\\"q\\\"\": \"11\",\n"
                                 "        \"b\": \"22\"\n"
                                 "      }\n"
                                 "    },\n"
                                 "    {\n"
                                 "      \"name\": \"VL Compressor.vst3\",\n"
                                 "      \"files\": {}\n"
                                 "    }\n"
                                 "  ]\n"
                                 "}\n";
    EXPECT_EQ(m.encode(), expected);
    // Decoding the text again must give an equal manifest, so the escaping and the empty map
    // survive the round trip.
    EXPECT_EQ(SuiteManifest::decode(m.encode()), m);
}

TEST(SuiteManifestEncode, RefusesTextThatIsNotUtf8)
{
    // The byte 0xff occurs nowhere in valid UTF-8. It sits in a file path, the most deeply nested
    // text, so encode has to check map keys too, and it reports this as std::invalid_argument, not
    // as a DecodingError.
    SuiteManifest m{"vl-plugins", "1", "arm64", {{"VL Gate.vst3", {{"bad\xff", "00"}}}}};
    EXPECT_THROW(m.encode(), std::invalid_argument);
}

// One row of the error table: name becomes the suffix of the test's name, json is the input and
// message is the complete error text expected. GoogleTest allows only letters, digits and
// underscores in such a name, and no duplicates within the table.
struct BadManifest {
    const char* name;
    const char* json;
    const char* message;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it a
// failing row would be shown as the raw bytes of three pointers.
void PrintTo(const BadManifest& bad, std::ostream* out) { *out << bad.name; }

class SuiteManifestDecodeErrors : public testing::TestWithParam<BadManifest>
{ };

TEST_P(SuiteManifestDecodeErrors, ThrowsTheDecodersError)
{
    try {
        SuiteManifest::decode(GetParam().json);
        // Reached only if decode accepted the text. FAIL also returns from the test, and any
        // exception other than DecodingError escapes the catch below and fails the row as well.
        FAIL() << "decoded " << GetParam().json;
    } catch (const DecodingError& e) {
        // One side is made a std::string so that the texts are compared; two const char pointers
        // would be compared by address.
        EXPECT_EQ(std::string(e.what()), GetParam().message);
    }
}

// Syntax errors carry a byte offset, counted from 0. In trailing_value the root object takes bytes
// 0 to 24 and a space follows, so the stray x is at 26; in bad_utf8 the string's opening quote is
// at 12 and the broken sequence starts at 13. Errors of structure name the path to the member
// instead, with array indexes from 0: the number 7 is the second entry, hence plugins[1]. Several
// rows hold a second problem further on, such as "files": 1 in no_name, to pin down which one is
// reported.
INSTANTIATE_TEST_SUITE_P(
    Cases, SuiteManifestDecodeErrors,
    testing::Values(
        BadManifest{"empty", "", "The manifest is not valid JSON: The document is empty. (at byte 0)"},
        BadManifest{"not_json", "manifest", "The manifest is not valid JSON: Invalid value. (at byte 0)"},
        BadManifest{
            "trailing_value", R"({"product": "vl-plugins"} x)",
            "The manifest is not valid JSON: The document root must not be followed by other values. (at byte 26)"},
        BadManifest{"bad_utf8", "{\"product\": \"\xc3\x28\"}",
                    "The manifest is not valid JSON: Invalid encoding in string. (at byte 13)"},
        BadManifest{"array_root", "[]", "The manifest must be a JSON object."},
        BadManifest{"string_root", "\"text\"", "The manifest must be a JSON object."},
        // Members are read in order, so the first problem decides.
        BadManifest{"no_product", "{}", "Manifest member \"product\" is missing."},
        BadManifest{"no_product_first", R"({"plugins": 1, "version": 2})", "Manifest member \"product\" is missing."},
        BadManifest{"product_null", R"({"product": null})", "Manifest member \"product\" must be a string."},
        BadManifest{"version_number", R"({"product": "p", "version": 2, "plugins": 1})",
                    "Manifest member \"version\" must be a string."},
        BadManifest{"no_architecture", R"({"product": "p", "version": "v"})",
                    "Manifest member \"architecture\" is missing."},
        BadManifest{"architecture_array", R"({"product": "p", "version": "v", "architecture": ["arm64"]})",
                    "Manifest member \"architecture\" must be a string."},
        BadManifest{"no_plugins", R"({"product": "p", "version": "v", "architecture": "a"})",
                    "Manifest member \"plugins\" is missing."},
        BadManifest{"plugins_object", R"({"product": "p", "version": "v", "architecture": "a", "plugins": {}})",
                    "Manifest member \"plugins\" must be an array."},
        BadManifest{
            "entry_number",
            R"({"product": "p", "version": "v", "architecture": "a", "plugins": [{"name": "n", "files": {}}, 7]})",
            "Manifest member \"plugins[1]\" must be an object."},
        BadManifest{"no_name", R"({"product": "p", "version": "v", "architecture": "a", "plugins": [{"files": 1}]})",
                    "Manifest member \"plugins[0].name\" is missing."},
        BadManifest{"name_bool",
                    R"({"product": "p", "version": "v", "architecture": "a", "plugins": [{"name": false}]})",
                    "Manifest member \"plugins[0].name\" must be a string."},
        BadManifest{"no_files", R"({"product": "p", "version": "v", "architecture": "a", "plugins": [{"name": "n"}]})",
                    "Manifest member \"plugins[0].files\" is missing."},
        BadManifest{"files_array",
                    R"({"product": "p", "version": "v", "architecture": "a", "plugins": [{"name": "n", "files": []}]})",
                    "Manifest member \"plugins[0].files\" must be an object."},
        BadManifest{
            "digest_number",
            R"({"product": "p", "version": "v", "architecture": "a", "plugins": [{"name": "n", "files": {"a/b": 5}}]})",
            "Manifest member \"plugins[0].files[\"a/b\"]\" must be a string."}),
    [](const testing::TestParamInfo<BadManifest>& instance) { return std::string(instance.param.name); });

TEST(SuiteManifestDecode, HugeManifestDecodes)
{
    std::string json =
        R"({"product": "vl-plugins", "version": "1", "architecture": "arm64", "plugins": [{"name": "n", "files": {)";
    const int count = 200000;
    // Only the first entry goes without a leading comma. Each path is distinct, so the decoded map
    // must hold exactly count entries, the last being f199999.
    for (int i = 0; i < count; ++i)
        json += (i ? ",\"" : "\"") + std::string("Contents/f") + std::to_string(i) + "\": \"" + std::string(64, 'a') +
            "\"";
    json += "}}]}";
    SuiteManifest m = SuiteManifest::decode(json);
    ASSERT_EQ(m.plugins.size(), 1u);
    EXPECT_EQ(m.plugins[0].files.size(), static_cast<size_t>(count));
    EXPECT_EQ(m.plugins[0].files.at("Contents/f199999"), std::string(64, 'a'));
}

TEST(SuiteManifestDecode, DeepNestingIsNoCrash)
{
    // A recursive parser would run out of stack here.
    const size_t depth = 2000000;
    std::string open = R"({"product": "vl-plugins", "version": "1", "architecture": "arm64", "plugins": [], "x": )";
    // The brackets belong to the unknown member x, so decode has to get past two million nested
    // arrays that it does not keep and still return the product.
    std::string nested = open + std::string(depth, '[') + std::string(depth, ']') + "}";
    EXPECT_EQ(SuiteManifest::decode(nested).product, "vl-plugins");

    // The same depth with no closing bracket: the input ends while all the arrays are open, which
    // must surface as a DecodingError.
    std::string unterminated = open + std::string(depth, '[');
    EXPECT_THROW(SuiteManifest::decode(unterminated), DecodingError);
}

TEST(SuiteManifestDecode, EmbeddedNulStaysInText)
{
    std::string json = R"({"product": "vl-plugins\u0000x", "version": "", "architecture": "arm64", "plugins": []})";
    // The length is passed explicitly because the constructor without it would stop at the NUL: 10
    // characters of vl-plugins, the NUL and the x make 12. The empty version is accepted as well,
    // since only its type matters to decode.
    EXPECT_EQ(SuiteManifest::decode(json).product, std::string("vl-plugins\0x", 12));
}

} // namespace
