// The Install button's whole road, clicked in the real window: the checks in
// the background, the install script through the administrator prompt, and
// the refresh of the personal plug-in copies, on the packaged payload.
#include "fixture.h"
#include "flow_harness.h"
#include "installer_core.h"
#include "installer_app.h"
#include "script_harness.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <sys/mount.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <sstream>

using namespace flow_harness;
using script_harness::bundles;
using script_harness::systemFolder;
using script_harness::tree;

namespace {

// The texts the user sees, written out here rather than taken from the product.
const QString checking = "Checking the six plug-ins\u2026";
const QString installing = "Installing\u2026 macOS may ask for an administrator\u2019s permission.";
const QString installed = "Installed all six plug-ins.\nOpen SuperRack \u2192 PRESET \u2192 VST3 \u2192 Scan Plugins.";
const QString quitFirst = "Please quit SuperRack Performer, then click Install again.";
const QString startedWhileChecking = "SuperRack started while checking. Quit it and try again.";
const QString personalFailure = "System plug-ins installed, but a personal copy could not be updated: ";
const QString contactNorbrook = ". Save diagnostics and contact Norbrook.";
const QString firstLogLine = "VL Plugins installer 0.1.1\n";

// Anchored at both ends, so a name with anything around the UUID, or with lower-case digits, does
// not match.
const QRegularExpression upperCaseUuid(
    QRegularExpression::anchoredPattern("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"));

// Counts the enabled-state changes of a widget.
class EnabledChanges : public QObject
{
public:
    // Qt sends EnabledChange whenever the effective state flips, so a button disabled and enabled
    // again between two looks still counts as 2.
    explicit EnabledChanges(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::EnabledChange)
            ++count;
        // Returning false lets the widget handle the event as usual; the filter only watches.
        return false;
    }
};

// A missing folder gives an empty list, so an expectation of "empty" also holds where the folder
// was not made. The names are sorted because directory iteration has no fixed order.
std::vector<std::string> entriesOf(const fs::path& folder)
{
    std::vector<std::string> names;
    if (!fs::exists(folder))
        return names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each test gets a newly launched InstallerApp on an emptied /Library and home folder, clicks
// Install, handles events until flowEnds, and then compares the status, the log and the folders.
// The payload in the bundle is shared by the tests of one run, so a test that changes it has to
// put it back.
class InstallFlow : public testing::Test
{
protected:
    void SetUp() override
    {
        app = std::make_unique<InstallerApp>(std::vector<std::string>{"VL Plugins Installer"});
        app->applicationDidFinishLaunching();
    }

    void TearDown() override { app.reset(); }

    // The click is delivered before this returns, so a status or button state read right after it
    // is what the click handler itself left, with no later event handled yet.
    void clickInstall() { QTest::mouseClick(app->install, Qt::LeftButton); }

    // Handles events until the flow has given both buttons back.
    bool flowEnds()
    {
        // Works because the click has already disabled both buttons when it returns. For a click
        // that is turned away at once the condition holds from the start, so it says nothing about
        // such a flow. The limit is two minutes.
        return QTest::qWaitFor([&] { return app->install->isEnabled() && app->update->isEnabled(); }, 120000);
    }

    QString status() const { return app->status->text(); }

    // The buttons other than Install and Check for updates.
    std::vector<QPushButton*> lowerButtons() const
    {
        std::vector<QPushButton*> found;
        for (QObject* child : app->contentView()->children())
            if (auto* button = qobject_cast<QPushButton*>(child);
                button && button != app->install && button != app->update)
                found.push_back(button);
        return found;
    }

    // A personal copy older than the payload's: the payload bundle with one
    // file more. Returns its tree.
    std::map<std::string, std::string> oldPersonalCopy(const std::string& name)
    {
        // The added file makes this copy's tree differ from the payload's, so a refreshed copy, an
        // untouched one and a backup can be told apart by comparing trees.
        fs::create_directories(personalFolder());
        fs::copy(payload / name, personalFolder() / name, fs::copy_options::recursive);
        fixture::writeFile(personalFolder() / name / "Contents/Resources/previous-version.txt",
                           "previous " + name + "\n");
        return tree(personalFolder() / name);
    }

    void expectSystemFolderInstalled()
    {
        // The count matters besides the trees: it shows that no temporary or foreign entry was
        // left beside the six bundles.
        EXPECT_EQ(entriesOf(systemFolder).size(), 6u);
        for (const std::string& name : bundles)
            EXPECT_EQ(tree(systemFolder / name), tree(payload / name)) << name;
    }

    // The one personal backup folder a refresh made.
    fs::path onlyPersonalBackup()
    {
        // A count other than one is recorded as a failure but does not end the test; the caller
        // then gets an empty path.
        const std::vector<std::string> folders = entriesOf(personalBackups());
        if (folders.size() != 1) {
            ADD_FAILURE() << folders.size() << " personal backup folders";
            return {};
        }
        EXPECT_TRUE(upperCaseUuid.match(QString::fromStdString(folders.front())).hasMatch()) << folders.front();
        return personalBackups() / folders.front();
    }

    std::unique_ptr<InstallerApp> app;
};

TEST_F(InstallFlow, CompleteInstallationLandsTheSixBundlesAndLogsEachStepInOrder)
{
    clickInstall();
    // Checked before any further event is handled, so the buttons must already be disabled by the
    // click itself. Otherwise a second click could start another run.
    EXPECT_FALSE(app->install->isEnabled());
    EXPECT_FALSE(app->update->isEnabled());
    for (QPushButton* button : lowerButtons())
        EXPECT_TRUE(button->isEnabled()) << button->text().toStdString();
    EXPECT_EQ(status(), checking);

    ASSERT_TRUE(flowEnds());
    EXPECT_EQ(status(), installed);
    expectSystemFolderInstalled();
    const std::vector<fs::path> backups = script_harness::backupFolders();
    // Asserted rather than expected, since the log text below is built from the first entry.
    ASSERT_EQ(backups.size(), 1u);
    // Comparing the whole log proves the order of the steps and that no line was added or
    // repeated.
    EXPECT_EQ(app->log,
              firstLogLine + checking + "\n" + installing + "\nInstalled six plug-ins. Backups: " +
                  QString::fromStdString(backups.front().string()) + "\n" + installed + "\n");
    // Without personal copies there is nothing to refresh or back up.
    EXPECT_FALSE(fs::exists(personalFolder()));
    EXPECT_FALSE(fs::exists(personalBackups()));
}

TEST_F(InstallFlow, APersonalFolderWithoutAnyOfTheSixIsLeftAsItIs)
{
    // Neither a bundle of another name nor a loose file is the installer's to change, so the tree
    // has to be the same afterwards and no backup may be made.
    fixture::writeFile(personalFolder() / "Other Maker.vst3/Contents/Resources/keep.txt", "someone else's\n");
    fixture::writeFile(personalFolder() / "notes.txt", "mine\n");
    const auto before = tree(personalFolder());

    clickInstall();
    ASSERT_TRUE(flowEnds());
    EXPECT_EQ(status(), installed);
    expectSystemFolderInstalled();
    EXPECT_EQ(tree(personalFolder()), before);
    EXPECT_FALSE(fs::exists(personalBackups()));
}

TEST_F(InstallFlow, TwoPersonalCopiesAreRefreshedWithOneBackupFolderAndATemporaryNameEach)
{
    const auto oldCompressor = oldPersonalCopy("VL Compressor.vst3");
    const auto oldDeEsser = oldPersonalCopy("VL De-Esser.vst3");
    // No action is planned here; the probe only records which paths are verified.
    CodesignProbe probe;

    clickInstall();
    ASSERT_TRUE(flowEnds());
    EXPECT_EQ(status(), installed);
    expectSystemFolderInstalled();

    EXPECT_EQ(tree(personalFolder() / "VL Compressor.vst3"), tree(payload / "VL Compressor.vst3"));
    EXPECT_EQ(tree(personalFolder() / "VL De-Esser.vst3"), tree(payload / "VL De-Esser.vst3"));
    // Only the copies the user had; no temporary copy stays behind.
    EXPECT_EQ(entriesOf(personalFolder()), (std::vector<std::string>{"VL Compressor.vst3", "VL De-Esser.vst3"}));

    const fs::path backup = onlyPersonalBackup();
    // Both old copies lie in one backup folder, so a refresh makes a single folder for the run and
    // not one per plug-in.
    EXPECT_EQ(entriesOf(backup), (std::vector<std::string>{"VL Compressor.vst3", "VL De-Esser.vst3"}));
    EXPECT_EQ(tree(backup / "VL Compressor.vst3"), oldCompressor);
    EXPECT_EQ(tree(backup / "VL De-Esser.vst3"), oldDeEsser);

    const std::vector<fs::path> temporaries = probe.temporaryCopies();
    ASSERT_EQ(temporaries.size(), 2u);
    EXPECT_NE(temporaries[0], temporaries[1]);
    for (const fs::path& temporary : temporaries) {
        // The temporary copy lies beside its final place, so moving it in is a rename within one
        // folder.
        EXPECT_EQ(temporary.parent_path(), personalFolder());
        const QString name = QString::fromStdString(temporary.filename().string());
        ASSERT_TRUE(name.startsWith(".vl-plugins-") && name.endsWith(".vst3")) << temporary;
        // The prefix ".vl-plugins-" has 12 characters and ".vst3" has 5, so a name with a
        // 36-character UUID has 53 and the middle 36 are checked.
        EXPECT_TRUE(upperCaseUuid.match(name.mid(12, name.size() - 12 - 5)).hasMatch()) << temporary;
    }
}

TEST_F(InstallFlow, APayloadCopyFailingItsSignatureLeavesTheOldPersonalCopy)
{
    oldPersonalCopy("VL Compressor.vst3");
    const auto oldDeEsser = oldPersonalCopy("VL De-Esser.vst3");
    const auto oldDelay = oldPersonalCopy("VL Vocal Delay.vst3");
    CodesignProbe probe;
    // The copies are verified in the order compressor, de-esser, delay, so the second verification
    // is the de-esser's: one copy is already refreshed, one fails and one is not reached.
    probe.on(2, CodesignProbe::Action::tamper);

    clickInstall();
    ASSERT_TRUE(flowEnds());
    expectSystemFolderInstalled();

    const std::vector<fs::path> temporaries = probe.temporaryCopies();
    // Two verifications for three personal copies: the delay's new copy was not even checked once
    // the de-esser's had failed.
    ASSERT_EQ(temporaries.size(), 2u) << "the refresh stops at the failing copy";
    const QString text = status();
    EXPECT_TRUE(text.startsWith(personalFailure)) << text.toStdString();
    EXPECT_TRUE(text.endsWith(contactNorbrook)) << text.toStdString();
    // codesign's own report on the copy sits in the middle.
    EXPECT_TRUE(text.contains(QString::fromStdString(temporaries[1].string()))) << text.toStdString();
    EXPECT_TRUE(app->log.endsWith(text + "\n"));

    EXPECT_EQ(tree(personalFolder() / "VL Compressor.vst3"), tree(payload / "VL Compressor.vst3"));
    EXPECT_EQ(tree(personalFolder() / "VL De-Esser.vst3"), oldDeEsser);
    EXPECT_EQ(tree(personalFolder() / "VL Vocal Delay.vst3"), oldDelay);
    // symlink_status looks at the entry itself, so a dangling link left under this name would be
    // found as well.
    EXPECT_FALSE(fs::exists(fs::symlink_status(temporaries[1])));
    EXPECT_EQ(entriesOf(personalFolder()),
              (std::vector<std::string>{"VL Compressor.vst3", "VL De-Esser.vst3", "VL Vocal Delay.vst3"}));
    // The de-esser is in the backup although its old copy stayed in place, so the backup is made
    // before the new copy is verified. The delay was not reached and has none.
    EXPECT_EQ(entriesOf(onlyPersonalBackup()), (std::vector<std::string>{"VL Compressor.vst3", "VL De-Esser.vst3"}));
}

TEST_F(InstallFlow, ANewCopyThatCannotMoveInPutsTheOldCopyBack)
{
    const auto oldGate = oldPersonalCopy("VL Gate.vst3");
    CodesignProbe probe;
    // The verified copy becomes a mount point, which rename refuses.
    probe.on(1, CodesignProbe::Action::pin);
    // Declared after the probe and so destroyed before it, while the recorded paths can still be
    // read. Without the unmount the next test could not empty the home folder.
    struct Unpin {
        CodesignProbe& probe;
        ~Unpin()
        {
            for (const fs::path& temporary : probe.temporaryCopies())
                ::umount2(temporary.c_str(), MNT_DETACH);
        }
    } unpin{probe};

    clickInstall();
    ASSERT_TRUE(flowEnds());
    expectSystemFolderInstalled();

    const std::vector<fs::path> temporaries = probe.temporaryCopies();
    ASSERT_EQ(temporaries.size(), 1u);
    const QString text = status();
    EXPECT_TRUE(text.startsWith(personalFailure)) << text.toStdString();
    EXPECT_TRUE(text.endsWith(contactNorbrook)) << text.toStdString();
    // The message carries the temporary name, which shows that it comes from the failed move.
    EXPECT_TRUE(text.contains(QString::fromStdString(temporaries[0].filename().string()))) << text.toStdString();

    // The old copy has to be both in its place and in the backup: the failed move may cost the
    // user neither.
    EXPECT_EQ(tree(personalFolder() / "VL Gate.vst3"), oldGate);
    EXPECT_EQ(tree(onlyPersonalBackup() / "VL Gate.vst3"), oldGate);
    // Everything in the temporary copy was removed; only the mount point
    // itself cannot go while it is mounted.
    EXPECT_TRUE(fs::is_empty(temporaries[0]));
}

TEST_F(InstallFlow, AnOldCopyWithAnUndeletablePartStaysWholeAndTheStatusNamesTheFailure)
{
    fs::create_directories(personalFolder());
    // A plain copy is enough here, as the mount point added next already makes it differ from the
    // payload's bundle.
    fs::copy(payload / "VL Gate.vst3", personalFolder() / "VL Gate.vst3", fs::copy_options::recursive);
    // A mount point inside the old copy: its contents go, the point itself cannot.
    script_harness::pin(personalFolder() / "VL Gate.vst3/Contents/locked");
    // Unmounts on any way out of the test, also after a failed assertion, so that the personal
    // folder can be emptied again.
    struct Unpin {
        ~Unpin() { script_harness::unmountBelow(personalFolder()); }
    } unpin;
    // Taken after the mount point was made, so the backup is compared with a tree that includes
    // it.
    const auto oldGate = tree(personalFolder() / "VL Gate.vst3");

    clickInstall();
    ASSERT_TRUE(flowEnds());
    expectSystemFolderInstalled();

    // The new copy, whole; the old one whole in the backup.
    EXPECT_EQ(tree(personalFolder() / "VL Gate.vst3"), tree(payload / "VL Gate.vst3"));
    EXPECT_EQ(tree(onlyPersonalBackup() / "VL Gate.vst3"), oldGate);
    // The installation as such succeeded and the new copy is in place, yet the status still has to
    // report the old copy that could not be cleared away.
    const QString text = status();
    EXPECT_TRUE(
        text.startsWith(personalFailure + "The previous copy of \u201CVL Gate.vst3\u201D couldn\u2019t be removed"))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(contactNorbrook)) << text.toStdString();
    EXPECT_TRUE(app->log.endsWith(text + "\n"));
}

TEST_F(InstallFlow, ABundleSwappedAfterTheChecksIsRefusedByTheScript)
{
    const fs::path compressor = payload / "VL Compressor.vst3";
    // The payload belongs to the bundle the other tests use too, so the compressor is fetched
    // again from the packaged original, however this test ends.
    struct Restore {
        fs::path bundle;
        ~Restore()
        {
            fs::remove_all(bundle);
            fs::copy(script_harness::packagedPayload() / bundle.filename(), bundle, fs::copy_options::recursive);
        }
    } restore{compressor};
    // Between the installer's checks and the script's copy, another bundle
    // of the team takes the compressor's place.
    script_harness::FaultTools tools;
    const fs::path swap = tools.hook("swap", "/bin/rm -rf \"$2\"\n/bin/cp -R \"${2%/*}/VL Gate.vst3\" \"$2\"\n");
    tools.plan({"ditto 2 hook " + swap.string()});

    clickInstall();
    ASSERT_TRUE(flowEnds());
    EXPECT_EQ(status(),
              "The VL Compressor.vst3 payload changed after the installer checked it. Run the installer again.");
    // The refusal has to leave neither a plug-in nor the script's lock behind, or the advice to
    // run the installer again would not work.
    EXPECT_TRUE(entriesOf(systemFolder).empty());
    EXPECT_FALSE(fs::exists(script_harness::lockFolder));
}

TEST_F(InstallFlow, AHostRunningAtTheClickStopsTheFlowWithoutTouchingTheButtons)
{
    fixture::TempDir dir;
    script_harness::FakeApplication host(dir.path(), "SuperRack Performer.app", "SuperRack Performer",
                                         "com.WavesAudio.SuperRack-Performer");
    // Installed before the click, so that changes made by the click handler itself are counted.
    EnabledChanges installChanges(app->install), updateChanges(app->update);

    clickInstall();
    EXPECT_EQ(status(), quitFirst);
    // flowEnds would return at once, since the buttons stay enabled. Half a second of events gives
    // a flow that started after all the time to show itself.
    QTest::qWait(500);
    EXPECT_EQ(status(), quitFirst);
    EXPECT_EQ(app->log, firstLogLine + quitFirst + "\n");
    // Zero changes is a stronger demand than enabled at the end: a button switched off and on
    // again would pass the later check but count 2 here.
    EXPECT_EQ(installChanges.count, 0);
    EXPECT_EQ(updateChanges.count, 0);
    EXPECT_TRUE(app->install->isEnabled());
    EXPECT_TRUE(app->update->isEnabled());
    EXPECT_TRUE(entriesOf("/Library").empty());
}

TEST_F(InstallFlow, AHostStartedDuringTheChecksIsRefusedBeforeThePrompt)
{
    fixture::TempDir dir;
    clickInstall();
    // Makes sure the first look for a running host has passed and the checks have begun, so that
    // the refusal below can only come from the second look.
    ASSERT_EQ(status(), checking);
    // The checks' outcome is handled on the main thread, so the host is
    // running by the time the second test looks.
    script_harness::FakeApplication host(dir.path(), "SuperRack Performer.app", "SuperRack Performer",
                                         "com.WavesAudio.SuperRack-Performer");
    ASSERT_TRUE(flowEnds());
    EXPECT_EQ(status(), startedWhileChecking);
    // The line announcing the installation is absent: the flow ended before it got as far as the
    // prompt.
    EXPECT_EQ(app->log, firstLogLine + checking + "\n" + startedWhileChecking + "\n");
    // The script never ran: it would have made the system folder.
    EXPECT_TRUE(entriesOf("/Library").empty());
}

TEST_F(InstallFlow, APersonalEntryThatIsNotAFolderStopsTheInstallationBeforeThePrompt)
{
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> make;
        QString message;
    };
    const std::vector<Case> cases = {
        {"symbolic link to a real bundle",
         [](const fs::path& entry) {
             // The link leads to a complete bundle, so the refusal must be about the link itself
             // and not about what it points to.
             fs::copy(payload / "VL Gate.vst3", home() / "elsewhere.vst3", fs::copy_options::recursive);
             fs::create_symlink(home() / "elsewhere.vst3", entry);
         },
         "A personal plug-in entry is a symbolic link: VL Gate.vst3. Remove that link before installing."},
        {"plain file", [](const fs::path& entry) { fixture::writeFile(entry, "not a bundle\n"); },
         "A personal plug-in entry is not a folder: VL Gate.vst3. Move that file before installing."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one home folder and one window, so what the case before left has to go
        // first; the log keeps growing.
        fs::remove_all(home() / "Library");
        fs::remove_all(home() / "elsewhere.vst3");
        fs::create_directories(personalFolder());
        const fs::path entry = personalFolder() / "VL Gate.vst3";
        c.make(entry);
        const auto before = tree(personalFolder());

        clickInstall();
        ASSERT_TRUE(flowEnds());
        EXPECT_EQ(status(), c.message);
        // Only the end of the log is compared, because the second case's lines follow those of the
        // first.
        EXPECT_TRUE(app->log.endsWith(checking + "\n" + c.message + "\n"));
        EXPECT_TRUE(entriesOf("/Library").empty());
        // The entry in question has to stay as it was; removing or moving it is left to the user.
        EXPECT_EQ(tree(personalFolder()), before);
    }
}

TEST_F(InstallFlow, AFailingScriptShowsItsOwnMessage)
{
    fs::create_directories(script_harness::lockFolder);
    // Taken before the click and compared only for what matters below: the lock folder and the
    // system folder.
    const auto before = tree("/Library");

    clickInstall();
    ASSERT_TRUE(flowEnds());
    // The script's message ends in a line break, which the window does not show; chopped(1)
    // removes it.
    const QString lockMessage = QString::fromStdString(script_harness::lockMessage).chopped(1);
    EXPECT_EQ(status(), lockMessage);
    // Here the line announcing the installation is present: the checks had passed, and the refusal
    // came from the script itself.
    EXPECT_EQ(app->log, firstLogLine + checking + "\n" + installing + "\n" + lockMessage + "\n");
    // The other run's lock stays, and nothing was installed.
    EXPECT_TRUE(fs::is_directory(script_harness::lockFolder));
    EXPECT_TRUE(entriesOf(systemFolder).empty());
    EXPECT_FALSE(fs::exists(personalBackups()));
}

// The pixels whose colour differs from the reference's in any channel by more
// than a little.
int differingPixels(const QImage& shot, const QImage& reference)
{
    // Walks the reference's size, so the shot has to be at least as large; the test asserts equal
    // sizes first. A channel of 100 against 124 still counts as equal, against 125 as different,
    // and a pixel counts once however many of its channels differ.
    int differing = 0;
    for (int y = 0; y < reference.height(); ++y)
        for (int x = 0; x < reference.width(); ++x) {
            const QColor a = shot.pixelColor(x, y), b = reference.pixelColor(x, y);
            if (std::abs(a.red() - b.red()) > 24 || std::abs(a.green() - b.green()) > 24 ||
                std::abs(a.blue() - b.blue()) > 24)
                ++differing;
        }
    return differing;
}

// The main thread blocks while the script runs, so whatever the window shows
// then is what was painted before the block.
TEST(InstallFlowOnDisplay, TheWindowShowsTheInstallingTextWhileTheScriptRuns)
{
    VirtualDisplay display;
    HeldScript held;
    fixture::TempDir dir;
    const fs::path report = dir / "report";
    fs::create_directories(report);
    const fs::path program = bundle / "Contents/MacOS/VL Plugins Installer";
    // The window runs in a process of its own, so this one is free to take the picture while the
    // other is blocked. The xcb platform replaces the offscreen one, and the two texts at the end
    // become status-0.png and status-1.png in the report folder.
    script_harness::Child child({"/usr/bin/env", "DISPLAY=" + display.name(), "QT_QPA_PLATFORM=xcb", program.string(),
                                 clickInstallOnDisplayFlag, report.string(), checking.toStdString(),
                                 installing.toStdString()});
    // The status file is written when the flow has ended. If it appears before a script run is
    // held, the script was not reached, and waiting out the two minutes would be pointless.
    const bool heldInTime = held.waitUntilHeld(std::chrono::seconds(120),
                                               [&] { return fs::exists(report / "status"); });
    const fs::path shot = fs::path(VL_TEST_ARTEFACTS) / "installer-window-during-install.png";
    // A picture taken without a held script would not show the moment in question, so none is made
    // then.
    if (heldInTime)
        display.photograph(shot);
    // Must come before the wait, as the window's process cannot end while its script is held, and
    // before the assertions, which may leave the test.
    held.release();
    const script_harness::Outcome outcome = child.wait();
    ASSERT_TRUE(heldInTime) << "the script never ran; the window's run said: " << outcome.err;
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(fixture::readFile(report / "status"), installed.toStdString());
    EXPECT_EQ(fixture::readFile(report / "buttons"), "install=1 update=1");

    int x = 0, y = 0, width = 0, height = 0;
    // The label's place comes from the window's own process in screen coordinates, so it can be
    // cut straight out of the picture of the whole screen.
    std::istringstream(fixture::readFile(report / "status-frame")) >> x >> y >> width >> height;
    const QImage screen(QString::fromStdString(shot.string()));
    ASSERT_FALSE(screen.isNull()) << shot;
    const QImage label = screen.copy(x, y, width, height);
    const QImage showingChecking(QString::fromStdString((report / "status-0.png").string()));
    const QImage showingInstalling(QString::fromStdString((report / "status-1.png").string()));
    // Equal sizes are needed before any pixel is compared, since differingPixels reads both images
    // at the same coordinates.
    ASSERT_EQ(showingChecking.size(), label.size());
    ASSERT_EQ(showingInstalling.size(), label.size());
    // The two texts look clearly different, so matching one is meaningful.
    ASSERT_GT(differingPixels(showingChecking, showingInstalling), 200);
    // Ten pixels are allowed for small differences in drawing. A label still showing the checking
    // text would differ in more than 200, as asserted above, so the limit separates the two
    // clearly.
    EXPECT_LE(differingPixels(label, showingInstalling), 10)
        << "the status label during the script run, in " << shot << ", does not show \"" << installing.toStdString()
        << "\" (" << differingPixels(label, showingChecking) << " pixels differ from \"" << checking.toStdString()
        << "\")";
}

// Without root the prompt goes through pkexec; its stand-in answers as the
// real one does when the user dismisses it (126, nothing said) or when the
// authorisation is refused (127 with the system's text).
TEST(InstallFlowAsUser, ADismissedOrRefusedPromptEndsWithTheButtonsBack)
{
    struct Case {
        std::string name, pkexec, status;
    };
    const std::vector<Case> cases = {
        {"dismissed", "exit 126", "Installation was cancelled."},
        {"refused", "echo 'Error executing command as another user: Not authorized' >&2; exit 127",
         "Error executing command as another user: Not authorized"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew in each round and taken away at its end, so each case meets only its own
        // answer.
        PkexecStandIn pkexec(c.pkexec);
        const WindowReport report = clickInstallAsUser();
        // What pkexec wrote is shown as it is when there is any; for the silent 126 the window has
        // a text of its own.
        EXPECT_EQ(report.status, c.status);
        EXPECT_EQ(report.buttons, "install=1 update=1");
        // The line announcing the installation is in the log in both cases, so the flow did get as
        // far as the prompt.
        EXPECT_EQ(report.log, (firstLogLine + checking + "\n" + installing + "\n").toStdString() + c.status + "\n");
        EXPECT_TRUE(entriesOf("/Library").empty());
    }
}

// An older signed build of the manifest and of one bundle, put in place by a
// process of the user right after the installer's own seal was checked.
TEST_F(InstallFlow, AManifestSwappedAfterTheSealCheckIsRefused)
{
    const fs::path resources = bundle / "Contents/Resources";
    fixture::TempDir dir;
    // The originals are kept aside because the swap below changes the bundle that later tests run
    // from.
    const fs::path kept = dir / "kept";
    fs::create_directories(kept);
    fs::copy_file(resources / "manifest.json", kept / "manifest.json");
    fs::copy(payload / "VL Gate.vst3", kept / "VL Gate.vst3", fs::copy_options::recursive);
    struct Restore {
        fs::path kept, resources;
        ~Restore()
        {
            std::error_code ignored;
            ::umount2("/usr/bin/codesign", MNT_DETACH);
            fs::remove_all(resources / "Payload/VL Gate.vst3", ignored);
            fs::copy(kept / "VL Gate.vst3", resources / "Payload/VL Gate.vst3", fs::copy_options::recursive, ignored);
            fs::copy_file(kept / "manifest.json", resources / "manifest.json", fs::copy_options::overwrite_existing,
                          ignored);
        }
    } restore{kept, resources};

    // The older build: a gate with one file more, signed by the team, and a
    // manifest that lists exactly it.
    const fs::path old = dir / "old";
    fs::create_directories(old);
    fs::copy(payload / "VL Gate.vst3", old / "VL Gate.vst3", fs::copy_options::recursive);
    fixture::writeFile(old / "VL Gate.vst3/Contents/Resources/previous-version.txt", "previous\n");
    // The added file breaks the bundle's seal, so it is signed again, with --force to replace the
    // signature it already has. The result is a properly signed bundle with other contents.
    ASSERT_EQ(
        fixture::runTool(VL_TEST_CODESIGN, {"--sign", VL_TEST_IDENTITY, "--force", (old / "VL Gate.vst3").string()})
            .status,
        0);
    const SuiteManifest current = SuiteManifest::decode(fixture::readFile(resources / "manifest.json"));
    std::vector<PluginManifest> plugins;
    for (const PluginManifest& plugin : current.plugins)
        plugins.push_back(plugin.name == "VL Gate.vst3"
                              ? PluginManifest{plugin.name, InstallerCore::files(old / "VL Gate.vst3")}
                              : plugin);
    fixture::writeFile(old / "manifest.json",
                       SuiteManifest{current.product, current.version, current.architecture, plugins}.encode());
    const auto oldGate = tree(old / "VL Gate.vst3");

    // codesign, once it has passed the installer bundle, swaps both in.
    fixture::writeFile(dir / "codesign",
                       "#!/bin/sh\n"
                       "'" VL_TEST_CODESIGN "' \"$@\" || exit\n"
                       "for path; do :; done\n"
                       "if [ \"$path\" = '" +
                           bundle.string() + "' ] && [ ! -e '" + (dir / "swapped").string() +
                           "' ]; then\n"
                           "    : >'" +
                           (dir / "swapped").string() +
                           "'\n"
                           "    /bin/mv '" +
                           (old / "manifest.json").string() + "' '" + (resources / "manifest.json").string() +
                           "'\n"
                           "    /bin/rm -rf '" +
                           (payload / "VL Gate.vst3").string() +
                           "'\n"
                           "    /bin/mv '" +
                           (old / "VL Gate.vst3").string() + "' '" + (payload / "VL Gate.vst3").string() +
                           "'\n"
                           "fi\n");
    fs::permissions(dir / "codesign", fs::perms::owner_all);
    ASSERT_EQ(::mount((dir / "codesign").c_str(), "/usr/bin/codesign", nullptr, MS_BIND, nullptr), 0);

    clickInstall();
    ASSERT_TRUE(flowEnds());
    // Without this file the exchange did not take place, and the expectations below would say
    // nothing about it.
    ASSERT_TRUE(fs::exists(dir / "swapped"));
    EXPECT_EQ(status().toStdString(), "The installer changed while it was being checked. Run the installer again.");
    EXPECT_NE(tree(systemFolder / "VL Gate.vst3"), oldGate);
    // Stronger than the line before: besides the older gate, none of the other plug-ins may have
    // been installed either.
    EXPECT_TRUE(entriesOf(systemFolder).empty());
}

} // namespace
