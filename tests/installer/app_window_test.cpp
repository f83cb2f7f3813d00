// The installer's window, self-test checks and diagnostics, in this process
// with Qt's offscreen platform.
#include "fixture.h"
#include "installer_app.h"
#include "installer_failure.h"
#include "self_test.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <cstdlib>

using namespace fixture;

namespace {

// Runs the installer's window inside the test process and reads its widgets, texts and frames
// directly. Each fixture test clears the settings, launches a fresh app object and then calls its
// methods or sends it events; the tests outside the fixture launch their own app with a prepared
// saved frame, or pass bare widgets to the self-test checks. All tests share the one QApplication
// and the settings location that main sets up, so what one test stores can reach the next unless
// it is cleared. The environment must be set before that QApplication is built.
class InstallerWindow : public testing::Test
{
protected:
    TempDir dir;
    InstallerApp app{{"VL Plugins Installer"}};

    void SetUp() override
    {
        // Must come before the launch below: a frame left under the window's name by another test
        // would be read there and move the window.
        QSettings().clear();
        app.applicationDidFinishLaunching();
    }

    // Lists the direct child widgets in the order Qt keeps them, which is creation order unless
    // one is raised or lowered. The tests rely on that order to address controls by index.
    std::vector<QWidget*> controls() const
    {
        std::vector<QWidget*> found;
        for (QObject* child : app.contentView()->children())
            if (auto* widget = qobject_cast<QWidget*>(child))
                found.push_back(widget);
        return found;
    }

    // Null until a save panel exists, so callers assert on it before use.
    QFileDialog* panel() const { return app.window->findChild<QFileDialog*>(); }
};

TEST_F(InstallerWindow, ControlsStandAtTheirFramesFromTheBottomLeft)
{
    EXPECT_EQ(app.window->windowTitle(), "VL Plugins Installer");
    EXPECT_EQ(app.contentView()->size(), QSize(680, 600));
    std::vector<QWidget*> all = controls();
    // Stops the test on a wrong count, because the loop below indexes the expected rows by
    // position. Qt measures from the top: a control 42 high whose bottom edge is 520 above the
    // content's bottom gets y = 600 - 520 - 42 = 38, as in the first row.
    ASSERT_EQ(all.size(), 15u);
    // Top-left frames worked out by hand from the bottom-left layout.
    const std::vector<std::pair<QString, QRect>> expected = {
        {"VL Plugins", {32, 38, 620, 42}},
        {"Six audio plug-ins for SuperRack Performer", {32, 88, 620, 28}},
        {"\u2713  VL Six Band EQ", {44, 129, 600, 25}},
        {"\u2713  VL Compressor", {44, 158, 600, 25}},
        {"\u2713  VL Gate", {44, 187, 600, 25}},
        {"\u2713  VL Vocal Reverb", {44, 216, 600, 25}},
        {"\u2713  VL De-Esser", {44, 245, 600, 25}},
        {"\u2713  VL Vocal Delay", {44, 274, 600, 25}},
        {"Installs to /Library/Audio/Plug-Ins/VST3/\nQuit SuperRack before installing. Previous copies are backed up.",
         {32, 324, 620, 62}},
        {"Ready to install \u2022 Apple Silicon \u2022 Preview 0.1.1", {32, 399, 620, 66}},
        {"Install all six plug-ins", {32, 484, 260, 38}},
        {"Check for updates", {365, 484, 280, 38}},
        {"Installation guide", {32, 540, 165, 30}},
        {"Save diagnostics", {205, 540, 165, 30}},
        {"Legal notices", {378, 540, 165, 30}},
    };
    for (size_t i = 0; i < all.size(); ++i) {
        // Stays empty for a widget that is neither label nor button, so such a widget fails the
        // text comparison at its index.
        QString text;
        if (auto* label = qobject_cast<QLabel*>(all[i]))
            text = label->text();
        if (auto* button = qobject_cast<QPushButton*>(all[i]))
            text = button->text();
        EXPECT_EQ(text, expected[i].first) << i;
        EXPECT_EQ(all[i]->geometry(), expected[i].second) << i;
    }
    EXPECT_EQ(app.status, all[9]);
    EXPECT_EQ(app.install, all[10]);
    EXPECT_EQ(app.update, all[11]);
    EXPECT_TRUE(app.install->isEnabled());
    EXPECT_TRUE(app.update->isEnabled());
    // Qt returns -1 here for a font sized in points, so this also requires the size to be set in
    // pixels.
    EXPECT_EQ(qobject_cast<QLabel*>(all[0])->font().pixelSize(), 30);
    EXPECT_EQ(qobject_cast<QLabel*>(all[0])->font().weight(), QFont::DemiBold);
    EXPECT_EQ(qobject_cast<QLabel*>(all[9])->font().pixelSize(), 14);
}

TEST_F(InstallerWindow, CannotBeResized)
{
    EXPECT_EQ(app.window->minimumSize(), app.window->maximumSize());
    EXPECT_FALSE(app.window->windowFlags() & Qt::WindowMaximizeButtonHint);
    // Qt clamps the request to the minimum and maximum size, so the content must come out
    // unchanged.
    app.window->resize(900, 900);
    EXPECT_EQ(app.contentView()->size(), QSize(680, 600));
}

TEST_F(InstallerWindow, TheMainMenuIsTheApplicationMenuAboveTheContent)
{
    const QList<QAction*> items = app.window->menuBar()->actions();
    // Guards front() below. The title expected next is the application name set in main, not the
    // window's title.
    ASSERT_EQ(items.size(), 1);
    // Shown, as the system shows the application menu, under the application's name.
    EXPECT_EQ(items.front()->text(), "installer window");
    ASSERT_NE(items.front()->menu(), nullptr);
    const QList<QAction*> entries = items.front()->menu()->actions();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.front()->text(), "Quit VL Plugins Installer");
    EXPECT_EQ(entries.front()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_EQ(app.contentView()->size(), QSize(680, 600));
    // The content begins exactly where the menu bar ends, so the bar adds to the window's height
    // and covers no control.
    EXPECT_EQ(app.contentView()->mapTo(app.window, QPoint(0, 0)).y(), app.window->menuBar()->height());
}

TEST_F(InstallerWindow, ReturnPressesInstall)
{
    int presses = 0, updates = 0;
    QObject::connect(app.install, &QPushButton::clicked, [&] { ++presses; });
    QObject::connect(app.update, &QPushButton::clicked, [&] { ++updates; });
    // Qt gives keyboard focus only within the active window, so activation has to finish before
    // the focus is moved.
    QApplication::setActiveWindow(app.window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.window));
    // Focus on another button: Return still means Install.
    app.update->setFocus();
    // Sends the key to the focused widget, as a real key press would go, and to the window if none
    // has focus. data() gives both branches a plain pointer.
    QTest::keyClick(app.window->focusWidget() ? app.window->focusWidget() : app.window.data(), Qt::Key_Return);
    // The click animates before it fires.
    EXPECT_TRUE(QTest::qWaitFor([&] { return presses + updates > 0; }, 30000));
    // The wait ends on a click of either button, so a press that reached the wrong one shows up in
    // these counts at once instead of as a timeout.
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(updates, 0);
}

// A second launch with a frame saved under the window's name.
QRect launchedFrame(const QVariant& saved)
{
    // Stored before the launch, which is when the saved frame is read.
    QSettings().setValue("VLPluginsInstaller", saved);
    InstallerApp second{{"VL Plugins Installer"}};
    second.applicationDidFinishLaunching();
    return second.window->frameGeometry();
}

TEST(InstallerWindowFrame, KeptOnScreenCentredOffScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Overlapping the screen by a corner is enough to keep it.
    const QRect overlapping(screen.right() - 40, screen.bottom() - 40, 680, 640);
    // The frame starts 40 short of the last column and row, so a 41 by 41 corner is visible. Only
    // the position is compared, not the size.
    EXPECT_EQ(launchedFrame(overlapping).topLeft(), overlapping.topLeft());

    // Three cases that must end in the centre: a frame wholly to the right of the screen, an empty
    // value, and text that is no rectangle.
    for (const QVariant& saved :
         {QVariant(QRect(screen.right() + 2000, 10, 680, 640)), QVariant(), QVariant("garbage")}) {
        // The distance adds both axes: 4 across and 4 down makes 8 and passes, 4 and 5 makes 9 and
        // fails.
        const QRect frame = launchedFrame(saved);
        // Within the few points of decoration the platform adds once shown.
        EXPECT_LE((frame.center() - screen.center()).manhattanLength(), 8)
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height() << " screen "
            << screen.width() << "x" << screen.height();
    }
    QSettings().clear();
}

TEST(InstallerSelfTest, ControlTouchingTheEdgePassesOnePointBeyondFails)
{
    QWidget content;
    content.setFixedSize(680, 600);
    auto* inside = new QPushButton(&content);
    // Fills the content exactly, so every edge touches and none is crossed.
    inside->setGeometry(0, 0, 680, 600);
    EXPECT_NO_THROW(self_test::checkControlBounds(content));
    auto* beyond = new QPushButton(&content);
    // 600 + 81 = 681, one past the width of 680, while the vertical extent stays inside. Only the
    // right edge can cause the failure.
    beyond->setGeometry(600, 30, 81, 30);
    try {
        self_test::checkControlBounds(content);
        ADD_FAILURE() << "a control past the right edge passed";
    } catch (const InstallerFailure& e) {
        EXPECT_EQ(e.message, "Installer control outside window");
    }
}

TEST(InstallerSelfTest, EveryBundleNeedsItsLabel)
{
    QWidget content;
    // Checks the same content again as labels are added. A plain try block is used so that the
    // message can be compared as well as the throw.
    auto expectMissing = [&] {
        try {
            self_test::checkSuiteLabels(content);
            ADD_FAILURE() << "labels passed without every bundle";
        } catch (const InstallerFailure& e) {
            EXPECT_EQ(e.message, "Missing suite label");
        }
    };
    expectMissing(); // no labels at all
    for (const char* name : {"VL Six Band EQ", "VL Compressor", "VL Gate", "VL Vocal Reverb", "VL De-Esser"})
        new QLabel(QString("\u2713  ") + name, &content);
    // A button with the missing name does not count: only labels do.
    new QPushButton("VL Vocal Delay", &content);
    expectMissing();
    // This label lacks the tick the other five carry and still completes the set, so the check
    // does not depend on the prefix.
    new QLabel("VL Vocal Delay", &content);
    EXPECT_NO_THROW(self_test::checkSuiteLabels(content));
}

TEST_F(InstallerWindow, DiagnosticsRightAfterLaunch)
{
    const fs::path file = dir / "diagnostics.txt";
    app.writeDiagnostics(QString::fromStdString(file.string()));
    const std::string text = readFile(file);
    const std::string head = "VL Plugins installer 0.1.1\nmacOS: ";
    ASSERT_EQ(text.substr(0, head.size()), head);
    const std::string tail = "\nProduct: vl-plugins\n";
    // Head and tail take 34 and 21 characters, so at least 56 are needed for a version text that
    // is not empty. Without this stop, the unsigned subtraction below could wrap on a short file.
    ASSERT_GT(text.size(), head.size() + tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    // The system's version text sits on the one line between them.
    EXPECT_EQ(text.substr(head.size(), text.size() - head.size() - tail.size()).find('\n'), std::string::npos);
    // The initial status line is shown in the window but is not part of the log that gets saved.
    EXPECT_EQ(text.find("Ready to install"), std::string::npos);
}

TEST_F(InstallerWindow, FailedSaveIsReportedAndLogged)
{
    // The parent folder does not exist, so the file cannot be created.
    app.writeDiagnostics(QString::fromStdString((dir / "missing/diagnostics.txt").string()));
    const QString failure = app.status->text();
    EXPECT_TRUE(failure.startsWith("Could not save diagnostics: ")) << failure.toStdString();
    EXPECT_TRUE(failure.contains("No such file or directory")) << failure.toStdString();
    EXPECT_EQ(app.log, "VL Plugins installer 0.1.1\n" + failure + "\n");

    const fs::path file = dir / "later.txt";
    app.writeDiagnostics(QString::fromStdString(file.string()));
    // The earlier failure stays in the log and appears between the header and the system line.
    // rfind with position 0 matches only at the start, so it works as a prefix test.
    EXPECT_EQ(readFile(file).rfind("VL Plugins installer 0.1.1\n" + failure.toStdString() + "\nmacOS: ", 0), 0u);
}

TEST_F(InstallerWindow, SavingReplacesAnExistingFileWhole)
{
    const fs::path file = dir / "diagnostics.txt";
    // Much longer than the report, so writing over it without truncating would leave a tail of x.
    writeFile(file, std::string(10000, 'x'));
    app.writeDiagnostics(QString::fromStdString(file.string()));
    const std::string text = readFile(file);
    // Looks for a run of 21, since a single x could occur in ordinary text.
    EXPECT_EQ(text.find('x' + std::string(20, 'x')), std::string::npos);
    EXPECT_EQ(text.rfind("VL Plugins installer 0.1.1\n", 0), 0u);
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        left.push_back(entry.path());
    EXPECT_EQ(left, std::vector<fs::path>{file}); // no temporary stays behind
}

TEST_F(InstallerWindow, SavePanelProposesTheNameAndCancellingChangesNothing)
{
    app.saveDiagnostics();
    QFileDialog* dialog = panel();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    ASSERT_FALSE(dialog->selectedFiles().isEmpty());
    EXPECT_EQ(QFileInfo(dialog->selectedFiles().first()).fileName(), "VL-Plugins-Diagnostics.txt");
    const QString statusBefore = app.status->text();
    const QString logBefore = app.log;
    // Points the panel at the empty temporary folder, so a file written despite the cancel would
    // be caught by the last check.
    dialog->setDirectory(QString::fromStdString(dir.path().string()));
    dialog->reject();
    EXPECT_EQ(app.status->text(), statusBefore);
    EXPECT_EQ(app.log, logBefore);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_F(InstallerWindow, ConfirmedPanelWritesTheChosenFile)
{
    app.saveDiagnostics();
    QFileDialog* dialog = panel();
    ASSERT_NE(dialog, nullptr);
    const fs::path file = dir / "chosen.txt";
    dialog->setDirectory(QString::fromStdString(dir.path().string()));
    dialog->selectFile(QString::fromStdString(file.string()));
    // accept() is protected in QFileDialog but public in QDialog. It is virtual, so the call
    // through the base still runs the file dialog's own version.
    static_cast<QDialog*>(dialog)->accept();
    EXPECT_EQ(readFile(file).rfind("VL Plugins installer 0.1.1\nmacOS: ", 0), 0u);
}

TEST_F(InstallerWindow, ClosingTheWindowQuitsTheApplication)
{
    // As the program sets it up: the application ends with its last window.
    QApplication::setQuitOnLastWindowClosed(app.applicationShouldTerminateAfterLastWindowClosed());
    ASSERT_TRUE(app.window->isVisible());
    // Queued so that the close happens inside exec(); a quit requested before the loop starts
    // would have no effect.
    QTimer::singleShot(0, [&] { app.window->close(); });
    QTimer::singleShot(5000, [] { QApplication::exit(2); }); // not quitting is the failure
    EXPECT_EQ(QApplication::exec(), 0);
    // Keeps windows closed by later tests from asking the shared application to quit.
    QApplication::setQuitOnLastWindowClosed(false);
}

} // namespace

int main(int argc, char** argv)
{
    // Declared before the application, so the folder outlives it.
    TempDir home;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home.path().c_str(), 1);
    // Qt expects the runtime folder to be accessible to its owner alone.
    fs::permissions(home.path(), fs::perms::owner_all);
    // Removes the test framework's own flags before Qt reads the arguments.
    testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    // A QSettings built without arguments finds its store through these two names, so they must be
    // set before any test runs.
    QApplication::setOrganizationName("VL Plugins tests");
    QApplication::setApplicationName("installer window");
    return RUN_ALL_TESTS();
}
