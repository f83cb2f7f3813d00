/*
 * Builds the installer's one fixed-size window and its menu, runs either the UI self-test or the
 * normal start, and holds the small actions behind the buttons. applicationDidFinishLaunching
 * drives it: the window comes first, since the menu, labels and buttons all hang from it, then its
 * position is restored and the controls are placed at fixed coordinates. Button clicks reach slots
 * of the app object as Qt signals. Messages go through reportStatus, which feeds both the status
 * label and the log that diagnosticsText exports.
 */
#include "installer_app.h"

#include "bundle_location.h"
#include "entry.h"
#include "file_output.h"
#include "installer_core.h"
#include "main_menu.h"
#include "self_test.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QSysInfo>
#include <QTimer>

#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace {

// The filter below writes under this key and restoreFrame reads it back, so a renamed key loses
// saved positions.
const QString frameKey = QStringLiteral("VLPluginsInstaller");

// Stores the window's frame whenever it moves or changes size.
class FrameAutosave : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
            auto* widget = static_cast<QWidget*>(watched);
            // restoreFrame moves the window while it is still hidden; this test keeps those moves
            // out of the settings.
            if (widget->isVisible())
                QSettings().setValue(frameKey, widget->frameGeometry());
        }
        return false;
    }
};

} // namespace

InstallerApp::InstallerApp(std::vector<std::string> arguments) : commandLine(std::move(arguments)) { }

// The window has no parent to free it; deleting it also deletes its child widgets.
InstallerApp::~InstallerApp() { delete window; }

std::vector<std::string> InstallerApp::arguments(int argc, char** argv) { return {argv, argv + argc}; }

QRect InstallerApp::frameInContent(int x, int y, int width, int height)
{
    // The title label at y 520 with height 42 gets its top at 600 - 520 - 42 = 38.
    return QRect(x, contentHeight - y - height, width, height);
}

QWidget* InstallerApp::contentView() const { return window ? window->centralWidget() : nullptr; }

std::optional<std::string> InstallerApp::selfTestOutput() const
{
    // Index 0 is the program's own name. The first match decides, and a flag with no argument
    // after it gives nullopt, just as if it were absent.
    for (size_t i = 1; i < commandLine.size(); ++i)
        if (commandLine[i] == "--self-test-ui")
            return i + 1 < commandLine.size() ? std::optional(commandLine[i + 1]) : std::nullopt;
    return std::nullopt;
}

void InstallerApp::applicationDidFinishLaunching()
{
    buildWindow();
    buildMenu();
    // The frame once the menu bar has its height.
    restoreFrame();

    const QString wrap = QStringLiteral("\n");
    addLabel(QStringLiteral("VL Plugins"), frameInContent(32, 520, 620, 42), 30, true);
    addLabel(QStringLiteral("Six audio plug-ins for SuperRack Performer"), frameInContent(32, 484, 620, 28), 17, false);
    // Each row sits 29 units below the one before, as y grows upward here: index 0 is at y 446,
    // index 2 at 446 - 58 = 388. The five characters of ".vst3" are cut from the view, and
    // checkSuiteLabels looks for the same shortened name.
    for (size_t index = 0; index < InstallerCore::names.size(); ++index) {
        std::string_view name = InstallerCore::names[index];
        name.remove_suffix(std::string_view(".vst3").size());
        addLabel(QStringLiteral("\u2713  ") + QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())),
                 frameInContent(44, 446 - 29 * static_cast<int>(index), 600, 25), 16, false);
    }
    addLabel(QStringLiteral("Installs to /Library/Audio/Plug-Ins/VST3/") + wrap +
                 QStringLiteral("Quit SuperRack before installing. Previous copies are backed up."),
             frameInContent(32, 214, 620, 62), 13, false);
    addLabel(QStringLiteral("Ready to install \u2022 Apple Silicon \u2022 Preview 0.1.1"),
             frameInContent(32, 135, 620, 66), 14, false);
    // Children are kept in the order they were added, so the last one is the label just made. A
    // widget added between these two statements would be taken for the status label instead.
    status = qobject_cast<QLabel*>(contentView()->children().back());

    install = addButton(QStringLiteral("Install all six plug-ins"), &InstallerApp::installSuite,
                        frameInContent(32, 78, 260, 38));
    update = addButton(QStringLiteral("Check for updates"), &InstallerApp::checkUpdates,
                       frameInContent(365, 78, 280, 38));
    addButton(QStringLiteral("Installation guide"), &InstallerApp::openGuide, frameInContent(32, 30, 165, 30));
    addButton(QStringLiteral("Save diagnostics"), &InstallerApp::saveDiagnostics, frameInContent(205, 30, 165, 30));
    addButton(QStringLiteral("Legal notices"), &InstallerApp::openLegal, frameInContent(378, 30, 165, 30));
    // Return presses Install wherever the focus is.
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), window);
        // animateClick does nothing on a disabled button, so Return follows the button's own
        // state.
        connect(shortcut, &QShortcut::activated, install, &QPushButton::animateClick);
    }

    if (std::optional<std::string> output = selfTestOutput()) {
        try {
            window->hide();
            self_test::run(*contentView(), *output);
        } catch (const std::exception& error) {
            // _exit skips destructors and stream flushing, so the output is flushed by hand first.
            std::cerr << Entry::description(error) << "\n" << std::flush;
            std::fflush(stdout);
            ::_exit(1);
        }
        std::cout << "Installed-bundle UI view tree: six plug-in labels, controls, bounds and render passed\n"
                  << std::flush;
        QApplication::quit();
        return;
    }

    if (activationPolicy == ActivationPolicy::prohibited)
        window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->show();
    if (activationPolicy == ActivationPolicy::regular) {
        window->raise();
        window->activateWindow();
    }
    // The query is silent, so a failure says nothing to a user who did not ask. The self-test has
    // returned by now and does not reach this timer.
    QTimer::singleShot(2000, this, [this] { fetchUpdate(true); });
}

void InstallerApp::buildMenu()
{
    auto* mainMenu = new QMenuBar;
    // Untitled: the platform shows it as the application menu, under the application's name.
    QMenu* menu = mainMenu->addMenu(QString());
    QAction* quit = menu->addAction(QStringLiteral("Quit VL Plugins Installer"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit, &QAction::triggered, qApp, &QApplication::quit);
    setMainMenu(*window, mainMenu);
}

void InstallerApp::buildWindow()
{
    // CustomizeWindowHint turns off the default decorations, so the title bar, close and minimise
    // buttons are named one by one and no maximise button is requested.
    window = new QMainWindow(nullptr,
                             Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                 Qt::WindowMinimizeButtonHint);
    window->setWindowTitle(QStringLiteral("VL Plugins Installer"));
    auto* content = new QWidget;
    content->setFixedSize(contentWidth, contentHeight);
    window->setCentralWidget(content);
    // Fixed size: the window can be neither resized nor made full screen.
    window->layout()->setSizeConstraint(QLayout::SetFixedSize);
    window->installEventFilter(new FrameAutosave(window));
}

void InstallerApp::restoreFrame()
{
    const QVariant saved = QSettings().value(frameKey);
    if (saved.canConvert<QRect>()) {
        const QRect frame = saved.toRect();
        // A saved position is used only if the frame still touches a screen; one from a display
        // since unplugged falls through to centring. The saved size is ignored because the layout
        // fixes it.
        for (QScreen* screen : QGuiApplication::screens())
            if (frame.intersects(screen->availableGeometry())) {
                window->move(frame.topLeft());
                return;
            }
    }
    // Sizes the hidden window to its content first, since centring needs the final width and
    // height.
    window->adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
}

void InstallerApp::addLabel(const QString& text, QRect frame, int size, bool semibold)
{
    auto* label = new QLabel(text, contentView());
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setFrameShape(QFrame::NoFrame);
    label->setAutoFillBackground(false);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont font = QApplication::font();
    // Pixels rather than points, so the text keeps its proportion to the fixed label rectangles.
    font.setPixelSize(size);
    font.setWeight(semibold ? QFont::DemiBold : QFont::Normal);
    label->setFont(font);
    label->setGeometry(frame);
}

QPushButton* InstallerApp::addButton(const QString& title, void (InstallerApp::*action)(), QRect frame)
{
    auto* button = new QPushButton(title, contentView());
    button->setGeometry(frame);
    connect(button, &QPushButton::clicked, this, action);
    return button;
}

// Touches a widget, so it must run on the main thread; the update code posts its calls here for
// that reason.
void InstallerApp::reportStatus(const QString& text)
{
    status->setText(text);
    log += text + QLatin1Char('\n');
}

QString InstallerApp::diagnosticsText() const
{
    const QString system = QSysInfo::prettyProductName() + QStringLiteral(" (Build ") + QSysInfo::kernelVersion() +
        QLatin1Char(')');
    return log + QStringLiteral("macOS: ") + system + QStringLiteral("\nProduct: vl-plugins\n");
}

void InstallerApp::writeDiagnostics(const QString& path)
{
    try {
        const QByteArray text = diagnosticsText().toUtf8();
        writeFileReplacing(path.toStdString(), std::string_view(text.constData(), static_cast<size_t>(text.size())));
    } catch (const std::exception& error) {
        // The message also goes into log, so the next successful save includes this failure.
        reportStatus(QStringLiteral("Could not save diagnostics: ") +
                     QString::fromStdString(Entry::description(error)));
    }
}

void InstallerApp::saveDiagnostics()
{
    auto* panel = new QFileDialog(window);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->selectFile(QStringLiteral("VL-Plugins-Diagnostics.txt"));
    panel->setWindowModality(Qt::WindowModal);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once and the answer comes here later. finished is also emitted on cancel,
    // hence the test of answer before the path is used.
    connect(panel, &QFileDialog::finished, this, [this, panel](int answer) {
        const QStringList chosen = panel->selectedFiles();
        if (answer != QDialog::Accepted || chosen.isEmpty())
            return;
        writeDiagnostics(chosen.first());
    });
    panel->open();
}

namespace {

// Hands a document of the bundle to the desktop's default application; a
// missing document or bundle shows nothing.
void openDocument(const char* name)
{
    try {
        QDesktopServices::openUrl(
            QUrl::fromLocalFile(QString::fromStdString((bundle_location::resources() / name).string())));
    } catch (const std::exception&) { }
}

} // namespace

void InstallerApp::openGuide() { openDocument("Installation Guide.html"); }

void InstallerApp::openLegal() { openDocument("Legal.txt"); }
