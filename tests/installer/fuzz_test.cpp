/*
 * Feeds damaged manifest texts to the decoder, and those that still decode to the validator, to
 * hold both to the exceptions they may throw. Each round starts from the encoded manifest of one
 * suite built in a temporary folder, edits the text with a generator seeded once per run, and
 * takes it through SuiteManifest::decode and then InstallerCore::validate against that same
 * folder. Any other exception leaves the test body and so fails the test.
 */
#include "fixture.h"
#include "installer_core.h"

#include <gtest/gtest.h>

#include <random>

using namespace fixture;

namespace {

// Mutated manifests must either decode or throw DecodingError; decoded ones,
// checked against a real payload, must pass or fail with the installer's own
// failure or a system error, never anything else and never a crash.
TEST(ManifestFuzz, RandomInputNeverEscapesTheErrorContract)
{
    TempDir dir;
    fs::path payload = dir / "Payload";
    const std::string seedText = makeSuite(payload).encode();
    const std::vector<std::string> tokens = {"{",
                                             "}",
                                             "[",
                                             "]",
                                             ",",
                                             ":",
                                             "\"",
                                             "\\",
                                             "\\u0000",
                                             "\\ud800",
                                             "null",
                                             "1e999",
                                             "-0",
                                             "true",
                                             "\"..\"",
                                             "\"/\"",
                                             "\"arm64\"",
                                             "\"vl-plugins\"",
                                             "\"VL Gate.vst3\"",
                                             "\xff",
                                             "\xc3",
                                             "\"files\"",
                                             "\"plugins\""};
    // The seed differs from run to run. The trace prints it with a failed expectation in this
    // scope, and with the same seed text it gives the same edits again.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);

    int decoded = 0;
    for (int round = 0; round < 6000; ++round) {
        std::string text = seedText;
        if (round % 10 == 0) {
            // Rounds 0, 10, 20 and so on, 600 of the 6000, replace the manifest with 0 to 199
            // random bytes, so the decoder also meets an empty text and input without any
            // structure.
            text.assign(random() % 200, '\0');
            for (char& c : text)
                c = static_cast<char>(random());
        } else {
            for (unsigned edits = 1 + random() % 4; edits > 0; --edits) {
                // The position may be the end of the text, which erase and insert accept but the
                // overwrite below must check for. The added 1 also keeps the modulus above zero
                // once a cut has emptied the text.
                size_t at = random() % (text.size() + 1);
                switch (random() % 4) {
                case 0:
                    text.erase(at, 1 + random() % 8);
                    break;
                case 1:
                    text.insert(at, tokens[random() % tokens.size()]);
                    break;
                case 2:
                    if (at < text.size())
                        text[at] = static_cast<char>(random());
                    break;
                default:
                    text.resize(at);
                    break;
                }
            }
        }
        SuiteManifest manifest;
        try {
            manifest = SuiteManifest::decode(text);
        } catch (const DecodingError&) {
            continue;
        }
        ++decoded;
        try {
            InstallerCore::validate(manifest, payload);
        } catch (const InstallerFailure&) {
        } catch (const std::system_error&) { }
    }
    // The mutations are small, so a fair share must reach validate at all.
    EXPECT_GT(decoded, 100);
}

} // namespace
