// Runs inside the test sandbox, where /usr/bin/codesign is our stand-in.
#include "fixture.h"
#include "installer_core.h"

#include <gtest/gtest.h>

#include <functional>

using namespace fixture;

namespace {

// The paths and PEM strings come in as build macros. otherTeamIdentity may be empty, so each test
// that signs with it asserts first that it is not.
const std::string codesign = VL_TEST_CODESIGN;
const std::string identity = VL_TEST_IDENTITY;
const std::string untrustedIdentity = VL_TEST_UNTRUSTED_IDENTITY;
const std::string otherTeamIdentity = VL_TEST_OTHER_TEAM_IDENTITY;
// A leaf of another team needs the trust anchor's chain keys, which only the
// throwaway chain made at build time has.
const char* const noOtherTeam =
    "no identity of another team: the configured trust anchor's key is not at hand (VL_CODESIGN_ANCHOR is set)";
// Built from InstallerCore's own constant, so direct calls of the tool ask for the same thing as
// InstallerCore::verifySignature. The "-R=" prefix and the text form one argument.
const std::string requirementArgument = "-R=" + std::string(InstallerCore::requirement);

// Without force, signing something already signed fails with status 1. ASSERT_EQ leaves only this
// helper when signing fails: the failure is recorded, but the calling test goes on.
void signWith(const std::string& pem, const fs::path& path, bool force = false)
{
    std::vector<std::string> arguments{"--sign", pem};
    if (force)
        arguments.push_back("--force");
    arguments.push_back(path.string());
    ToolResult result = runTool(codesign, arguments);
    ASSERT_EQ(result.status, 0) << result.output;
}

// Returns the message of the InstallerFailure that verification throws. If nothing is thrown, it
// records a test failure and returns an empty string, so the caller's own comparison still runs.
// Exceptions of other types pass through.
std::string verificationFailure(const fs::path& path)
{
    try {
        InstallerCore::verifySignature(path);
    } catch (const InstallerFailure& e) {
        return e.message;
    }
    ADD_FAILURE() << "verified: " << path;
    return {};
}

class BundleSignature : public testing::Test
{
protected:
    // Must stay declared before bundle, whose initializer uses it; members are initialized in
    // declaration order.
    TempDir dir;
    fs::path bundle = dir / "VL Gate.vst3";

    void SetUp() override
    {
        // The library's bytes need the explicit length 6, because the literal holds a NUL that
        // would otherwise end the string early. "\x7f" stands apart from "ELF" because E is a hex
        // digit and would be read as part of the escape.
        makeBundle(bundle,
                   {
                       {"Contents/x86_64-linux/VL Gate.so",
                        std::string("\x7f"
                                    "ELF\0\1",
                                    6)},
                       {"Contents/Resources/gate.uidesc", "{}"},
                       {".hidden", "h"},
                   });
        fs::create_directories(bundle / "Contents/Resources/empty");
        // Made before signing, so the link is part of the seal. Its target is relative to
        // Contents, where the link lies.
        fs::create_symlink("x86_64-linux/VL Gate.so", bundle / "Contents/link");
        signWith(identity, bundle);
    }

    // Runs the tool with the same four arguments that verifySignature passes, but hands back
    // status and raw output without asserting, so that tests can examine failures too.
    ToolResult verify(const fs::path& path)
    {
        return runTool(codesign, {"--verify", "--strict", requirementArgument, path.string()});
    }
};

TEST_F(BundleSignature, SignedBundleVerifies)
{
    EXPECT_TRUE(fs::is_regular_file(bundle / "Contents/_CodeSignature/CodeResources"));
    ToolResult result = verify(bundle);
    EXPECT_EQ(result.status, 0) << result.output;
    // Success is silent. The calls below expect no exception, also when the bundle's path ends in
    // a slash.
    EXPECT_EQ(result.output, "");
    EXPECT_NO_THROW(InstallerCore::verifySignature(bundle));
    EXPECT_NO_THROW(InstallerCore::verifySignature(bundle.string() + "/"));
}

TEST_F(BundleSignature, EveryChangeOfContentFailsWithItsReason)
{
    // One edit of a signed bundle, with the words the tool must use for it. The lambda gets the
    // root of a copy, and relative is counted from that root.
    struct Change {
        const char* what;
        std::function<void(const fs::path&)> apply;
        std::string report; // "file <report>" with the changed path
        std::string relative;
    };
    const std::vector<Change> changes = {
        {"one changed byte",
         [](const fs::path& b) {
             fs::path f = b / "Contents/Resources/gate.uidesc";
             std::string bytes = readFile(f);
             // Turns "{}" into "{]". The size stays at two bytes, so only a check of the content
             // can notice.
             bytes[1] = ']';
             writeFile(f, bytes);
         },
         "modified", "Contents/Resources/gate.uidesc"},
        {"one added file", [](const fs::path& b) { writeFile(b / "Contents/Resources/.extra", ""); }, "added",
         "Contents/Resources/.extra"},
        {"a file added beside the signature",
         [](const fs::path& b) { writeFile(b / "Contents/_CodeSignature/more", "x"); }, "added",
         "Contents/_CodeSignature/more"},
        {"one removed file", [](const fs::path& b) { fs::remove(b / ".hidden"); }, "missing", ".hidden"},
        {"a link pointing elsewhere",
         [](const fs::path& b) {
             // The old link has to go first, since create_symlink fails on an existing path. The
             // new target exists inside the bundle, so the changed link text is the only thing
             // left to report.
             fs::remove(b / "Contents/link");
             fs::create_symlink("Resources/gate.uidesc", b / "Contents/link");
         },
         "modified", "Contents/link"},
        {"a file turned into a link",
         [](const fs::path& b) {
             // The path stays and only its kind changes, hence "modified" rather than "missing" or
             // "added".
             fs::remove(b / ".hidden");
             fs::create_symlink("Contents/Resources/gate.uidesc", b / ".hidden");
         },
         "modified", ".hidden"},
    };
    for (const Change& change : changes) {
        // Every change starts from a fresh copy, so exactly one difference is reported each time.
        TempDir copyDir;
        fs::path copy = copyDir / "VL Gate.vst3";
        // copy_symlinks keeps Contents/link a link. Without it the copy would follow the link and
        // store a regular file there, which would itself break the seal.
        fs::copy(bundle, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        change.apply(copy);
        ToolResult result = verify(copy);
        EXPECT_EQ(result.status, 1) << change.what;
        // For the removed file this gives "<copy>: a sealed resource is missing or invalid", then
        // on a second line "file missing: <copy>/.hidden".
        std::string expected = copy.string() + ": a sealed resource is missing or invalid\nfile " + change.report +
            ": " + (copy / change.relative).string();
        // The tool ends its output with a newline; the exception's message comes without it,
        // because run trims failure output.
        EXPECT_EQ(result.output, expected + "\n") << change.what;
        EXPECT_EQ(verificationFailure(copy), expected) << change.what;
    }
}

TEST_F(BundleSignature, DifferentTeamFailsTheRequirement)
{
    ASSERT_FALSE(otherTeamIdentity.empty()) << noOtherTeam;
    // SetUp has already signed the bundle, so force is needed to replace that signature.
    signWith(otherTeamIdentity, bundle, true);
    ToolResult result = verify(bundle);
    // Status 3 is kept for an intact, trusted signature that does not meet the requirement. Broken
    // or untrusted signatures give 1, and an unreadable requirement gives 2.
    EXPECT_EQ(result.status, 3);
    std::string expected = bundle.string() +
        ": code failed to satisfy specified code requirement(s)\n"
        "the signing certificate has OU \"OTHERTEAM1\", the requirement asks for \"R2D7XKQ4MZ\"";
    EXPECT_EQ(result.output, expected + "\n");
    EXPECT_EQ(verificationFailure(bundle), expected);
    // The same signature is fine for a requirement that names that team.
    EXPECT_EQ(
        runTool(codesign,
                {"--verify", "-R=anchor apple generic and certificate leaf[subject.OU] = OTHERTEAM1", bundle.string()})
            .status,
        0);
}

TEST_F(BundleSignature, UntrustedAnchorFails)
{
    signWith(untrustedIdentity, bundle, true);
    ToolResult result = verify(bundle);
    EXPECT_EQ(result.status, 1);
    // The requirement is passed here too, yet the report is about the chain and the status is 1,
    // not 3.
    std::string expected = bundle.string() +
        ": certificate chain is not trusted (unable to get local issuer certificate)";
    EXPECT_EQ(result.output, expected + "\n");
    EXPECT_EQ(verificationFailure(bundle), expected);
    // Even with no requirement at all.
    EXPECT_EQ(runTool(codesign, {"--verify", bundle.string()}).status, 1);
}

TEST_F(BundleSignature, UnsignedOrDamagedSignature)
{
    fs::path signature = bundle / "Contents/_CodeSignature/CodeResources";
    // Kept so that the second damage starts from the intact signature and not from the flipped
    // one.
    std::string der = readFile(signature);

    std::string flipped = der;
    // Flips a single bit in the middle and leaves the length as it was.
    flipped[flipped.size() / 2] ^= 0x01;
    writeFile(signature, flipped);
    // 19 is the length of ": invalid signature". Any detail after those words is not compared.
    EXPECT_EQ(verificationFailure(bundle).substr(0, bundle.string().size() + 19),
              bundle.string() + ": invalid signature");

    // Drops just the last byte, so a truncated signature is told apart from a missing one.
    writeFile(signature, der.substr(0, der.size() - 1));
    EXPECT_EQ(verificationFailure(bundle).substr(0, bundle.string().size() + 19),
              bundle.string() + ": invalid signature");

    fs::remove(signature);
    EXPECT_EQ(verificationFailure(bundle), bundle.string() + ": code object is not signed at all");
}

TEST_F(BundleSignature, SignatureOfAnotherBundleDoesNotFit)
{
    TempDir other;
    // Same bundle name and same gate.uidesc as the fixture, but without the library, the hidden
    // file and the link. The signature moved over is valid in itself, and only its list of
    // contents fails to match.
    makeBundle(other / "VL Gate.vst3", {{"Contents/Resources/gate.uidesc", "{}"}});
    signWith(identity, other / "VL Gate.vst3");
    // The fixture's bundle already has this file, and copy_file would fail without
    // overwrite_existing.
    fs::copy_file(other / "VL Gate.vst3/Contents/_CodeSignature/CodeResources",
                  bundle / "Contents/_CodeSignature/CodeResources", fs::copy_options::overwrite_existing);
    EXPECT_NE(verificationFailure(bundle).find("a sealed resource is missing or invalid"), std::string::npos);
}

// Under --strict a sealed link must lead to a place inside the bundle, also
// through other links; without it the seal alone decides.
TEST_F(BundleSignature, StrictRefusesASealedLinkLeadingOutOfTheBundle)
{
    struct Link {
        const char* what;
        std::function<void(const fs::path&)> make;
        const char* link; // the relative path of the link that leads out, if one does
    };
    // The first three links end inside the bundle, even the dangling one, whose missing target
    // would lie in Contents/Resources. "../../elsewhere" climbs from Contents to the bundle and
    // then to the folder around it.
    const std::vector<Link> links = {
        {"the fixture's link to its own library", [](const fs::path&) {}, nullptr},
        {"a link to the bundle itself", [](const fs::path& b) { fs::create_symlink("..", b / "Contents/top"); },
         nullptr},
        {"a dangling link inside", [](const fs::path& b) { fs::create_symlink("Resources/none", b / "Contents/gone"); },
         nullptr},
        {"an absolute link", [](const fs::path& b) { fs::create_symlink("/etc/passwd", b / "Contents/out"); },
         "Contents/out"},
        {"a link up and out", [](const fs::path& b) { fs::create_symlink("../../elsewhere", b / "Contents/out"); },
         "Contents/out"},
        {"a link out through a link to the bundle",
         [](const fs::path& b) {
             fs::create_symlink("..", b / "Contents/top");
             // Read as plain text, the path seems to end at elsewhere in the bundle's root.
             // Followed for real, "../top" is the bundle itself, and the next two ".." climb out
             // of it, so the check has to resolve links on the way.
             fs::create_symlink("../top/../../elsewhere", b / "Contents/Resources/out");
         },
         "Contents/Resources/out"},
    };
    for (const Link& link : links) {
        TempDir copyDir;
        fs::path copy = copyDir / "VL Gate.vst3";
        fs::copy(bundle, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        link.make(copy);
        // Signed after the link is made, so the seal covers it and the lenient run can pass. Force
        // is needed because the copy brought its signature along.
        signWith(identity, copy, true);

        ToolResult strict = verify(copy);
        // The same call without --strict. It must pass for every link, which shows that a strict
        // failure comes from where the link leads and not from a broken seal.
        ToolResult lenient = runTool(codesign, {"--verify", requirementArgument, copy.string()});
        EXPECT_EQ(lenient.status, 0) << link.what << "\n" << lenient.output;
        // A null link means that nothing leads out, so the strict run must pass as well.
        if (!link.link) {
            EXPECT_EQ(strict.status, 0) << link.what << "\n" << strict.output;
            continue;
        }
        EXPECT_EQ(strict.status, 1) << link.what;
        EXPECT_EQ(strict.output,
                  copy.string() +
                      ": a sealed resource is missing or invalid\nsymbolic link points outside "
                      "the bundle: " +
                      (copy / link.link).string() + "\n")
            << link.what;
    }
}

TEST_F(BundleSignature, ResigningNeedsForce)
{
    // Calls the tool directly, because signWith would assert a status of 0.
    ToolResult again = runTool(codesign, {"--sign", identity, bundle.string()});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.output, bundle.string() + ": is already signed\n");
    // The old signature does not list this file. Verification passes afterwards only if --force
    // sealed the contents anew.
    writeFile(bundle / "Contents/new", "n");
    signWith(identity, bundle, true);
    EXPECT_NO_THROW(InstallerCore::verifySignature(bundle));
}

TEST(FileSignature, DiskImageCarriesItsSignature)
{
    TempDir dir;
    fs::path image = dir / "VL-Plugins-0.1.2-arm64.dmg";
    std::string bytes(100000, 'i');
    writeFile(image, bytes);
    EXPECT_EQ(verificationFailure(image), image.string() + ": code object is not signed at all");

    signWith(identity, image);
    EXPECT_NO_THROW(InstallerCore::verifySignature(image));
    // The image's own bytes stay unchanged at the front; signing may only add to what follows
    // them.
    EXPECT_EQ(readFile(image).substr(0, bytes.size()), bytes);

    std::string signedBytes = readFile(image);
    // Offset 500 lies well within the 100000 content bytes. A single file has no list of
    // resources, so the change shows up as an invalid signature instead of a "file modified" line.
    signedBytes[500] = 'j';
    writeFile(image, signedBytes);
    EXPECT_EQ(verificationFailure(image),
              image.string() + ": invalid signature (code or signature have been modified)");

    // Writing the plain bytes back drops the earlier signature, so signing works without force.
    writeFile(image, bytes);
    signWith(untrustedIdentity, image);
    EXPECT_EQ(verificationFailure(image),
              image.string() + ": certificate chain is not trusted (unable to get local issuer certificate)");

    // Asserted this late so that the checks above run even when there is no such identity.
    ASSERT_FALSE(otherTeamIdentity.empty()) << noOtherTeam;
    writeFile(image, bytes);
    signWith(otherTeamIdentity, image);
    std::string message = verificationFailure(image);
    // Compares the first line only; the line after it names the two teams.
    EXPECT_EQ(message.substr(0, message.find('\n')),
              image.string() + ": code failed to satisfy specified code requirement(s)");
}

TEST(CodesignCommandLine, RefusesRequirementsItDoesNotKnow)
{
    TempDir dir;
    makeBundle(dir / "B.vst3", {{"f", "f"}});
    // The bundle is properly signed, so a status of 2 below can only come from the argument.
    signWith(identity, dir / "B.vst3");
    struct Case {
        std::string argument;
        std::string output;
    };
    // Each text goes wrong at a different point: the first word, the joining word, the word after
    // "anchor apple", the certificate field, the closing quote, and no text at all. "near" quotes
    // the word where parsing stopped.
    const Case cases[] = {
        {"-R=identifier \"com.example\"",
         "codesign: couldn't parse requirement: unsupported requirement form near \"identifier\"\n"},
        {"-R=anchor apple generic or certificate leaf[subject.OU] = X",
         "codesign: couldn't parse requirement: unsupported requirement form near \"or\"\n"},
        {"-R=anchor apple and certificate leaf[subject.OU] = X",
         "codesign: couldn't parse requirement: unsupported requirement form: expected \"generic\"\n"},
        {"-R=certificate leaf[subject.CN] = X",
         "codesign: couldn't parse requirement: unsupported requirement form: expected \"subject.OU\"\n"},
        {"-R=certificate leaf[subject.OU] = \"R2D7XKQ4MZ",
         "codesign: couldn't parse requirement: unterminated string in requirement\n"},
        {"-R=", "codesign: couldn't parse requirement: empty requirement\n"},
    };
    for (const Case& c : cases) {
        ToolResult result = runTool(codesign, {"--verify", "--strict", c.argument, (dir / "B.vst3").string()});
        EXPECT_EQ(result.status, 2) << c.argument;
        EXPECT_EQ(result.output, c.output) << c.argument;
    }
    // A requirement given as a file name is not taken.
    EXPECT_EQ(runTool(codesign, {"--verify", "-R", "requirement.txt", (dir / "B.vst3").string()}).status, 2);
}

TEST(VerifySignature, RunsCodesignWithExactlyFourArguments)
{
    // Inside the sandbox's mount namespace a recorder can stand in briefly.
    TempDir dir;
    fs::path recorder = dir / "recorder";
    fs::path record = dir / "record";
    // The script writes the argument count, then each argument on its own line in brackets, so an
    // argument split at a space would show. It exits with 0, which verifySignature takes as
    // success.
    writeFile(recorder,
              "#!/bin/sh\nprintf '%s\\n' \"$#\" > '" + record.string() +
                  "'\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\" >> '" + record.string() + "'; done\n");
    // The bind mount shows the recorder with its own mode, so it must be executable before it can
    // take the tool's place.
    fs::permissions(recorder, fs::perms::owner_all);
    ASSERT_EQ(runTool("/bin/mount", {"--bind", recorder.string(), "/usr/bin/codesign"}).status, 0);
    // Never created, since the recorder does not look at it. The space in the name shows that the
    // path arrives as one argument.
    fs::path target = dir / "VL De-Esser.vst3";
    InstallerCore::verifySignature(target);
    // Brings back the usual tool for whatever runs next in the same namespace.
    runTool("/bin/umount", {"/usr/bin/codesign"});
    EXPECT_EQ(readFile(record),
              "4\n[--verify]\n[--strict]\n[-R=anchor apple generic and certificate leaf[subject.OU] = "
              "\"R2D7XKQ4MZ\"]\n[" +
                  target.string() + "]\n");
}

} // namespace
