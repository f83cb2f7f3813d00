/*
 * Checks, on real temporary folders, how InstallerCore hashes files, lists a bundle, validates a
 * suite manifest against the disk, vets a personal plug-in folder and collects seal digests. Most
 * tests build a good tree with the fixture helpers, break one thing, and compare the exact message
 * that failureOf takes from the InstallerFailure. Errors of the operating system are expected as
 * std::system_error and caught separately. Cases that hinge on denied permissions run in a forked
 * child without root, which sends its outcome back as text.
 */
#include "fixture.h"
#include "installer_core.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <random>

using namespace fixture;

namespace {

// Catches InstallerFailure alone, so a std::system_error escapes and fails the test as an
// unexpected exception. ADD_FAILURE is used because FAIL() returns void and would not compile in a
// function that returns a string.
template <typename F>
std::string failureOf(F&& f)
{
    try {
        f();
    } catch (const InstallerFailure& e) {
        return e.message;
    }
    ADD_FAILURE() << "no InstallerFailure thrown";
    return {};
}

// Root reads everything, so checks of unreadable entries run in a child that
// gave up root; it reports what happened as text.
std::string outcomeWithoutRoot(const std::function<std::string()>& check)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return "pipe failed";
    // The child works on a copy of the parent's memory, so whatever the check changes there is
    // lost; only the text sent through the pipe comes back.
    pid_t child = ::fork();
    if (child == 0) {
        std::string outcome;
        // The group goes first: once setuid has given up root, the process may no longer change
        // its group.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            outcome = "setuid failed";
        } else {
            try {
                outcome = check();
            } catch (const InstallerFailure& e) {
                // The prefix tells the caller which kind of exception was thrown. The system_error
                // handler must stand before the std::exception one, its base class, which would
                // otherwise catch it.
                outcome = "InstallerFailure " + e.message;
            } catch (const std::system_error& e) {
                outcome = std::string("system_error ") + e.what();
            } catch (const std::exception& e) {
                outcome = std::string("other ") + e.what();
            }
        }
        // Leaving through _exit ends the child here: it does not return into the test runner,
        // destroy the test's locals or flush stdio buffers copied from the parent.
        ssize_t ignored = ::write(channel[1], outcome.data(), outcome.size());
        (void)ignored;
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string outcome;
    char buffer[256];
    ssize_t n;
    // read gives 0 only once every write end is closed, so the parent had to close its own first
    // or this loop would never end. An outcome longer than 256 bytes arrives in pieces.
    while ((n = ::read(channel[0], buffer, sizeof buffer)) > 0)
        outcome.append(buffer, static_cast<size_t>(n));
    ::close(channel[0]);
    ::waitpid(child, nullptr, 0);
    return outcome;
}

// The name includes its ending, so damaged("VL Gate.vst3") starts with "The VL Gate.vst3 payload".
std::string damaged(const std::string& name)
{
    return "The " + name + " payload is damaged. Download the installer again.";
}

const std::string invalidManifest = "This installer has an invalid suite manifest.";

TEST(Sha256, MatchesKnownDigests)
{
    // Three bytes fit one padded 64-byte block and an empty file is padding alone, so both digests
    // come from the final step of the hash.
    TempDir dir;
    writeFile(dir / "abc", "abc");
    writeFile(dir / "empty", "");
    // FIPS 180-2 test vector and the digest of no bytes.
    EXPECT_EQ(InstallerCore::sha256(dir / "abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(InstallerCore::sha256(dir / "empty"), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Sha256, LargeFileMatchesTheSystemTool)
{
    TempDir dir;
    // The odd size, 3145745 bytes, leaves a partial last chunk for any power-of-two read buffer
    // larger than one byte. The fixed seed makes the content the same in every run.
    std::string bytes(3 * 1024 * 1024 + 17, '\0');
    std::mt19937 random(7);
    for (char& c : bytes)
        c = static_cast<char>(random());
    writeFile(dir / "big", bytes);
    std::string tool = shell("sha256sum " + (dir / "big").string());
    // sha256sum prints 64 hex digits followed by the file name; only the digits are compared.
    EXPECT_EQ(InstallerCore::sha256(dir / "big"), tool.substr(0, 64));
}

TEST(Sha256, MissingFileThrowsTheSystemsError)
{
    TempDir dir;
    try {
        InstallerCore::sha256(dir / "absent");
        FAIL();
    } catch (const std::system_error& e) {
        // The text must be the bare system message. A system_error built with its own description
        // would put that in front, as in "open: No such file or directory".
        EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
        EXPECT_STREQ(e.what(), "No such file or directory");
    }
}

TEST(Files, ListsEveryRegularFileHiddenOnesIncluded)
{
    TempDir dir;
    // makeBundle returns the map that files() should give: each path inside the bundle with the
    // digest of its content.
    auto expected = makeBundle(dir / "B.vst3",
                               {
                                   {".hidden", "h"},
                                   {"Contents/.DS_Store", "d"},
                                   {"Contents/x86_64-linux/B.so", "so"},
                                   {"Contents/Resources/a b/c.txt", "space"},
                                   {"Contents/Resources/empty.txt", ""},
                               });
    // Folders without files leave no trace in the map, so the expected value stays the same.
    fs::create_directories(dir / "B.vst3/Contents/Resources/empty/deeper");
    EXPECT_EQ(InstallerCore::files(dir / "B.vst3"), expected);
    // The same walk whatever the spelling of the folder's path.
    EXPECT_EQ(InstallerCore::files((dir / "B.vst3").string() + "/"), expected);
    // The keys must stay relative to the bundle itself; a leftover "Contents/.." from the spelling
    // would make them differ.
    EXPECT_EQ(InstallerCore::files(dir / "B.vst3/Contents/../."), expected);
    EXPECT_EQ(InstallerCore::files((dir / "B.vst3").string() + "//Contents/.."), expected);
    // A link on the way to the bundle is accepted; one inside the bundle is refused, as
    // SymbolicLinkAnywhereIsRefused shows.
    fs::create_symlink(dir.path(), dir / "alias");
    EXPECT_EQ(InstallerCore::files(dir / "alias/B.vst3"), expected);
}

TEST(Files, EmptyBundleGivesEmptyMap)
{
    TempDir dir;
    fs::create_directories(dir / "B.vst3/Contents/Resources");
    EXPECT_TRUE(InstallerCore::files(dir / "B.vst3").empty());
}

TEST(Files, OtherKindsOfEntryAreSkipped)
{
    TempDir dir;
    auto expected = makeBundle(dir / "B.vst3", {{"Contents/f", "f"}});
    // Opening a pipe for reading normally waits for a writer, so a walk that tried to hash this
    // entry would hang.
    ASSERT_EQ(::mkfifo((dir / "B.vst3/Contents/pipe").c_str(), 0644), 0);
    EXPECT_EQ(InstallerCore::files(dir / "B.vst3"), expected);
}

TEST(Files, SymbolicLinkAnywhereIsRefused)
{
    for (std::string where : {"inner", "Contents/inner", "Contents/Resources/deep/inner"}) {
        // The targets cover relative, absolute, dangling and folder links, because the link itself
        // is refused wherever it leads. From Contents/inner the first one reaches the real
        // Contents/f; from the top level it leads out of the bundle. Following "." would send the
        // walk round in circles.
        for (std::string target : {"../Contents/f", "/etc/hostname", "/nonexistent", "."}) {
            TempDir dir;
            makeBundle(dir / "B.vst3", {{"Contents/f", "f"}, {"Contents/Resources/deep/r", "r"}});
            fs::create_symlink(target, dir / "B.vst3" / where);
            EXPECT_EQ(failureOf([&] { InstallerCore::files(dir / "B.vst3"); }), "Payload contains a symbolic link.")
                << where << " -> " << target;
        }
    }
}

TEST(Files, WalkThatCannotStart)
{
    TempDir dir;
    writeFile(dir / "file", "x");
    // A missing root and a root that is a plain file both give an InstallerFailure, whereas sha256
    // reports a missing file as a system_error.
    EXPECT_EQ(failureOf([&] { InstallerCore::files(dir / "absent"); }), "Cannot read plug-in payload.");
    EXPECT_EQ(failureOf([&] { InstallerCore::files(dir / "file"); }), "Cannot read plug-in payload.");
}

// Starts each test from a matching pair, the payload folder on disk and the manifest makeSuite
// returns for it, so a test breaks one side and asks failure() for the message. The members must
// keep their order: payload is built from dir, and suite from payload.
class Validate : public testing::Test
{
protected:
    TempDir dir;
    fs::path payload = dir / "Payload";
    SuiteManifest suite = makeSuite(payload);

    std::string failure()
    {
        return failureOf([&] { InstallerCore::validate(suite, payload); });
    }
    // Returns a reference into the suite, so edits reach the manifest that failure() validates.
    // The name must be in the suite, since the search result is dereferenced unchecked.
    PluginManifest& entry(std::string_view name)
    {
        return *std::find_if(suite.plugins.begin(), suite.plugins.end(),
                             [&](const PluginManifest& p) { return p.name == name; });
    }
};

TEST_F(Validate, CompleteSuitePassesInAnyOrderWithAnyVersion)
{
    EXPECT_NO_THROW(InstallerCore::validate(suite, payload));
    // The fixed seed repeats the same shuffles in every run, so a failure can be reproduced.
    std::mt19937 random(3);
    for (std::string version : {"", "not a version", "9.9.9", "✓"}) {
        std::shuffle(suite.plugins.begin(), suite.plugins.end(), random);
        suite.version = version;
        EXPECT_NO_THROW(InstallerCore::validate(suite, payload)) << version;
    }
}

TEST_F(Validate, IdentityOfTheManifest)
{
    // Product and architecture must match exactly, down to case and a trailing space, and the
    // plug-ins must be the known set with nothing extra, missing or repeated. Copying entry 0 over
    // entry 5 keeps the count right, so counting alone would not notice it.
    const std::vector<std::function<void(SuiteManifest&)>> breakers = {
        [](SuiteManifest& m) { m.product = "VL-Plugins"; },
        [](SuiteManifest& m) { m.product = "vl-plugins "; },
        [](SuiteManifest& m) { m.architecture = "ARM64"; },
        [](SuiteManifest& m) { m.architecture = "x86_64"; },
        [](SuiteManifest& m) { m.plugins.push_back(m.plugins[0]); },
        [](SuiteManifest& m) {
            m.plugins.push_back({"VL Extra.vst3", {{"a", "b"}}});
        },
        [](SuiteManifest& m) { m.plugins.pop_back(); },
        [](SuiteManifest& m) { m.plugins[5] = m.plugins[0]; },
        [](SuiteManifest& m) { m.plugins[2].name = "VL gate.vst3"; },
        [](SuiteManifest& m) { m.plugins.clear(); },
    };
    for (size_t i = 0; i < breakers.size(); ++i) {
        // Each case breaks a fresh copy, so faults do not add up and the printed index points at
        // one breaker.
        SuiteManifest broken = suite;
        breakers[i](broken);
        EXPECT_EQ(failureOf([&] { InstallerCore::validate(broken, payload); }), invalidManifest) << "case " << i;
    }
}

TEST_F(Validate, ExtraHiddenFileIsDamage)
{
    // The comparison runs both ways: a file the manifest does not list is damage even when it is
    // empty.
    writeFile(payload / "VL Gate.vst3/Contents/Resources/.extra", "");
    EXPECT_EQ(failure(), damaged("VL Gate.vst3"));
}

TEST_F(Validate, MissingListedFileIsDamage)
{
    fs::remove(payload / "VL De-Esser.vst3/Contents/Info.plist");
    EXPECT_EQ(failure(), damaged("VL De-Esser.vst3"));
}

TEST_F(Validate, ChangedByteIsDamage)
{
    fs::path file = payload / "VL Vocal Delay.vst3/Contents/Resources/editor.uidesc";
    std::string bytes = readFile(file);
    // Flipping the lowest bit, as from 'd' to 'e', keeps the file's size, so only the digest can
    // show the change.
    bytes[3] ^= 1;
    writeFile(file, bytes);
    EXPECT_EQ(failure(), damaged("VL Vocal Delay.vst3"));
}

TEST_F(Validate, FirstFailingEntryInManifestOrderIsReported)
{
    writeFile(payload / "VL Six Band EQ.vst3/extra", "");
    writeFile(payload / "VL Compressor.vst3/extra", "");
    // Both bundles are damaged. With the list reversed the Compressor comes before the EQ, and
    // validation stops at the first failure.
    std::reverse(suite.plugins.begin(), suite.plugins.end());
    EXPECT_EQ(failure(), damaged("VL Compressor.vst3"));
}

TEST_F(Validate, SymbolicLinkInsideABundle)
{
    // The link leads to a real file of the same bundle and is still refused, with the message of
    // files() rather than the one for damage.
    fs::create_symlink("Info.plist", payload / "VL Gate.vst3/Contents/Alias.plist");
    EXPECT_EQ(failure(), "Payload contains a symbolic link.");
}

TEST_F(Validate, EmptyFilesMapIsAMissingPlugin)
{
    // The bundle is still whole on disk; an entry that lists no files is enough to call it
    // missing.
    entry("VL Compressor.vst3").files.clear();
    EXPECT_EQ(failure(), "Missing plug-in: VL Compressor.vst3");
}

TEST_F(Validate, BundleThatIsALinkOrAFileIsMissing)
{
    // The link leads to the intact bundle, so a check that followed links would accept it.
    fs::rename(payload / "VL Gate.vst3", dir / "VL Gate.vst3");
    fs::create_directory_symlink(dir / "VL Gate.vst3", payload / "VL Gate.vst3");
    EXPECT_EQ(failure(), "Missing plug-in: VL Gate.vst3");

    // This removes the link itself, not the bundle it leads to, and frees the name for a plain
    // file.
    fs::remove(payload / "VL Gate.vst3");
    writeFile(payload / "VL Gate.vst3", "not a folder");
    EXPECT_EQ(failure(), "Missing plug-in: VL Gate.vst3");
}

TEST_F(Validate, AbsentBundleGivesTheSystemsNoSuchFile)
{
    fs::remove_all(payload / "VL Vocal Reverb.vst3");
    try {
        // A bundle that is not there at all ends in a system_error, not in "Missing plug-in", so
        // failure() cannot be used here.
        InstallerCore::validate(suite, payload);
        FAIL();
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
        EXPECT_STREQ(e.what(), "No such file or directory");
    }
}

TEST_F(Validate, UnsafeManifestKeys)
{
    // A key is refused when it starts with a slash or has ".." as a whole piece, at the end or
    // between doubled slashes too.
    for (std::string key : {"/Contents/Info.plist", "..", "../x", "Contents/../../x", "Contents/..", "a//..//b", "/"}) {
        SuiteManifest copy = suite;
        copy.plugins[1].files[key] = digestOf("");
        EXPECT_EQ(failureOf([&] { InstallerCore::validate(copy, payload); }), "Invalid manifest file path.") << key;
    }
    // Pieces that merely look alike pass the path test and then fail as damage.
    for (std::string key : {"...", "..x", "./Contents/Info.plist", "Contents//Info.plist", "Contents/Info.plist/"}) {
        SuiteManifest copy = suite;
        std::string name = copy.plugins[1].name;
        auto& files = copy.plugins[1].files;
        // Keys are compared in the spelling files() produces. The odd spelling takes over the
        // right digest and the normal key is then erased, so the spelling alone causes the
        // failure. "..." and "..x" replace nothing and fail as listed files that are not on disk.
        files[key] = files.count("Contents/Info.plist") ? files["Contents/Info.plist"] : digestOf("<plist/>");
        if (key.find("Info.plist") != std::string::npos)
            files.erase("Contents/Info.plist");
        EXPECT_EQ(failureOf([&] { InstallerCore::validate(copy, payload); }), damaged(name)) << key;
    }
}

TEST_F(Validate, EmptyFoldersChangeNothing)
{
    fs::create_directories(payload / "VL Gate.vst3/Contents/more/empty/folders");
    fs::create_directories(payload / "VL Gate.vst3/.hidden-folder");
    EXPECT_NO_THROW(InstallerCore::validate(suite, payload));
}

TEST_F(Validate, UnreadableEntries)
{
    // Open the way down for an unprivileged reader, then close one door.
    for (fs::path p = payload; p != dir.path().parent_path(); p = p.parent_path())
        fs::permissions(p, fs::perms(0755));
    // Folders also need the execute bit, without which nobody but root could pass through them.
    for (auto& entry : fs::recursive_directory_iterator(payload))
        fs::permissions(entry.path(), fs::perms(entry.is_directory() ? 0755 : 0644));

    // A folder that cannot be listed is passed over, so its files are missing.
    fs::permissions(payload / "VL Gate.vst3/Contents/Resources", fs::perms(0311));
    // Mode 0311 leaves other users execute without read: they may enter the folder but not list
    // it.
    EXPECT_EQ(outcomeWithoutRoot([&] {
                  InstallerCore::validate(suite, payload);
                  return "passed";
              }),
              "InstallerFailure " + damaged("VL Gate.vst3"));
    fs::permissions(payload / "VL Gate.vst3/Contents/Resources", fs::perms(0755));

    // A file that cannot be read is the system's error.
    fs::permissions(payload / "VL Gate.vst3/Contents/Info.plist", fs::perms::none);
    // The file is still listed, since that needs only its folder's permissions; reading it for the
    // digest is what fails.
    EXPECT_EQ(outcomeWithoutRoot([&] {
                  InstallerCore::validate(suite, payload);
                  return "passed";
              }),
              "system_error Permission denied");
}

TEST_F(Validate, UpperCaseDigestNeverMatches)
{
    auto& files = entry("VL Six Band EQ.vst3").files;
    // A reference into the manifest, so the transform below changes what is validated. Digests are
    // compared as text, and sha256 writes lower case.
    std::string& digest = files.begin()->second;
    std::transform(digest.begin(), digest.end(), digest.begin(), ::toupper);
    EXPECT_EQ(failure(), damaged("VL Six Band EQ.vst3"));
}

TEST_F(Validate, CanonicallyEquivalentPathsMatch)
{
    const std::string composed = "Contents/Resources/caf\xc3\xa9.txt"; // é as one code point
    const std::string decomposed = "Contents/Resources/cafe\xcc\x81.txt"; // e + combining acute
    writeFile(payload / "VL Gate.vst3" / composed, "menu");
    // The bytes differ, c3 a9 on disk against 65 cc 81 in the manifest, so a plain byte comparison
    // would report damage.
    entry("VL Gate.vst3").files[decomposed] = digestOf("menu");
    EXPECT_NO_THROW(InstallerCore::validate(suite, payload));

    // Two names that are the same text make the bundle ambiguous.
    writeFile(payload / "VL Gate.vst3" / decomposed, "menu");
    // Both files hold the same content, so no digest differs; the clash of names alone is the
    // damage.
    EXPECT_EQ(failure(), damaged("VL Gate.vst3"));
}

// validatePersonalDestination answers false when nothing is there and true for a real folder, and
// throws for a link or another kind of entry.
class PersonalDestination : public testing::Test
{
protected:
    TempDir dir;
};

TEST_F(PersonalDestination, AbsentFolderLinkAndFile)
{
    EXPECT_FALSE(InstallerCore::validatePersonalDestination(dir / "VL Gate.vst3"));

    fs::create_directory(dir / "VL Gate.vst3");
    EXPECT_TRUE(InstallerCore::validatePersonalDestination(dir / "VL Gate.vst3"));

    fs::create_directory_symlink(dir / "VL Gate.vst3", dir / "VL Compressor.vst3");
    EXPECT_EQ(failureOf([&] { InstallerCore::validatePersonalDestination(dir / "VL Compressor.vst3"); }),
              "A personal plug-in entry is a symbolic link: VL Compressor.vst3. Remove that link before installing.");

    // A check that followed this dangling link would find nothing and wrongly answer false, as for
    // an absent copy.
    fs::create_symlink(dir / "nowhere", dir / "VL De-Esser.vst3");
    EXPECT_EQ(failureOf([&] { InstallerCore::validatePersonalDestination(dir / "VL De-Esser.vst3"); }),
              "A personal plug-in entry is a symbolic link: VL De-Esser.vst3. Remove that link before installing.");

    writeFile(dir / "VL Vocal Delay.vst3", "plain");
    EXPECT_EQ(failureOf([&] { InstallerCore::validatePersonalDestination(dir / "VL Vocal Delay.vst3"); }),
              "A personal plug-in entry is not a folder: VL Vocal Delay.vst3. Move that file before installing.");

    ASSERT_EQ(::mkfifo((dir / "VL Six Band EQ.vst3").c_str(), 0644), 0);
    EXPECT_EQ(failureOf([&] { InstallerCore::validatePersonalDestination(dir / "VL Six Band EQ.vst3"); }),
              "A personal plug-in entry is not a folder: VL Six Band EQ.vst3. Move that file before installing.");
}

TEST_F(PersonalDestination, UnreadableParentGivesThePermissionError)
{
    fs::create_directories(dir / "VST3");
    fs::permissions(dir.path(), fs::perms::all);
    fs::permissions(dir / "VST3", fs::perms::none);
    // The parent cannot be searched, so whether the entry exists is unknown; answering "false"
    // would pass that off as absence.
    EXPECT_EQ(outcomeWithoutRoot([&] {
                  return InstallerCore::validatePersonalDestination(dir / "VST3/VL Gate.vst3") ? "true" : "false";
              }),
              "system_error Permission denied");
}

TEST_F(PersonalDestination, TrailingSeparatorDoesNotFollowTheLink)
{
    writeFile(dir / "VL Gate.vst3", "plain");
    fs::create_directory(dir / "real");
    fs::create_directory_symlink(dir / "real", dir / "link.vst3");
    // With a slash at the end the system resolves the link, and the path's last component is
    // empty. The separators must go before the check, both to see the link and to name it.
    EXPECT_EQ(failureOf([&] { InstallerCore::validatePersonalDestination((dir / "link.vst3").string() + "/"); }),
              "A personal plug-in entry is a symbolic link: link.vst3. Remove that link before installing.");
    EXPECT_EQ(failureOf([&] { InstallerCore::validatePersonalDestination((dir / "VL Gate.vst3").string() + "//"); }),
              "A personal plug-in entry is not a folder: VL Gate.vst3. Move that file before installing.");
}

} // namespace

TEST(SealDigests, TakesEachBundlesSealFromTheManifestInTheOrderOfNames)
{
    // Differs from the order of InstallerCore::names, so a result in manifest order would fail.
    // Each bundle also lists a second file with another digest, which must not be picked.
    const std::vector<std::string> order = {"VL Vocal Delay.vst3", "VL Gate.vst3",       "VL Six Band EQ.vst3",
                                            "VL De-Esser.vst3",    "VL Compressor.vst3", "VL Vocal Reverb.vst3"};
    SuiteManifest manifest{"vl-plugins", "1", "arm64", {}};
    for (const std::string& name : order)
        manifest.plugins.push_back(
            {name,
             {{"Contents/_CodeSignature/CodeResources", digestOf("seal of " + name)}, {"Contents/x", digestOf(name)}}});
    std::vector<std::string> expected;
    for (const char* name : {"VL Six Band EQ.vst3", "VL Compressor.vst3", "VL Gate.vst3", "VL Vocal Reverb.vst3",
                             "VL De-Esser.vst3", "VL Vocal Delay.vst3"})
        expected.push_back(digestOf(std::string("seal of ") + name));
    EXPECT_EQ(InstallerCore::sealDigests(manifest), expected);

    // A bundle whose entry lists no seal cannot be one that was verified.
    manifest.plugins[1].files.erase("Contents/_CodeSignature/CodeResources");
    // Entry 1 of the order above is VL Gate.vst3, the name the message must give.
    try {
        InstallerCore::sealDigests(manifest);
        ADD_FAILURE() << "no failure";
    } catch (const InstallerFailure& failure) {
        EXPECT_EQ(failure.message, "The VL Gate.vst3 payload is damaged. Download the installer again.");
    }
}
