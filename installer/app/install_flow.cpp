#include "installer_app.h"

#include "bundle_location.h"
#include "code_seal.h"
#include "entry.h"
#include "file_output.h"
#include "host_application.h"
#include "install_command.h"
#include "installer_core.h"
#include "ns_apple_script.h"
#include "personal_copies.h"
#include "sealed_file.h"

#include <QFutureWatcher>
#include <QLabel>
#include <QPushButton>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace fs = std::filesystem;

namespace {

const char* const personalBackupsBase = "Library/Application Support/Norbrook/VL Plugins/Personal Backups";

// A background stage's answer: its value, or what it threw.
template <class Value>
struct Attempt {
    Value value{};
    std::exception_ptr error;
};

// Runs work on the global thread pool and hands its outcome to done on the
// main thread. The watcher belongs to owner, so done never runs once owner is
// gone; work itself touches nothing of owner.
template <class Value, class Work, class Done>
void inBackground(QObject* owner, Work work, Done done)
{
    auto* watcher = new QFutureWatcher<Attempt<Value>>(owner);
    QObject::connect(watcher, &QFutureWatcherBase::finished, owner, [watcher, done] {
        watcher->deleteLater();
        done(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [work]() -> Attempt<Value> {
        try {
            return {work(), nullptr};
        } catch (...) {
            return {Value{}, std::current_exception()};
        }
    }));
}

struct Unit { };

// $HOME, or the account's home folder when it is unset.
fs::path homeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(size > 0 ? static_cast<size_t>(size) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        throw InstallerFailure("Your home folder could not be found.");
    return found->pw_dir;
}

fs::path personalFolder() { return homeFolder() / "Library/Audio/Plug-Ins/VST3"; }

} // namespace

bool InstallerApp::superRackRunning() const { return host_application::superRackRunning(); }

void InstallerApp::installSuite()
{
    if (superRackRunning()) {
        reportStatus(QStringLiteral("Please quit SuperRack Performer, then click Install again."));
        return;
    }
    install->setEnabled(false);
    update->setEnabled(false);
    reportStatus(QStringLiteral("Checking the six plug-ins\u2026"));
    inBackground<InstallLocations>(
        this, &InstallerApp::preflightSuite, [this](const Attempt<InstallLocations>& outcome) {
            if (outcome.error)
                return finish(outcome.error);
            authoriseAndInstall(outcome.value.payload, outcome.value.personal, outcome.value.sealDigests);
        });
}

InstallerApp::InstallLocations InstallerApp::preflightSuite()
{
    const fs::path resources = bundle_location::resources();
    InstallLocations locations{resources / "Payload", personalFolder(), {}};

    const fs::path application = bundle_location::application();
    const fs::path manifestFile = resources / "manifest.json";
    InstallerCore::verifySignature(application);
    // The manifest is read once, and those very bytes must be the ones the
    // installer's seal lists: the bundle belongs to the user, so the file on
    // disk may be another one by now, and the script's digests come from it.
    const std::string manifestBytes = readWholeFile(manifestFile);
    if (codesign::sha256Hex(manifestBytes) !=
        codesign::sealedFileDigest(application, manifestFile.lexically_relative(application).generic_string()))
        throw InstallerFailure("The installer changed while it was being checked. Run the installer again.");
    const SuiteManifest manifest = SuiteManifest::decode(manifestBytes);
    InstallerCore::validate(manifest, locations.payload);
    for (std::string_view name : InstallerCore::names)
        InstallerCore::verifySignature(locations.payload / std::string(name));
    // The script installs only these very bundles.
    locations.sealDigests = InstallerCore::sealDigests(manifest);
    // Only the refusals matter here: a link or a file where a personal copy
    // would be refreshed stops the installation before the prompt.
    for (std::string_view name : InstallerCore::names)
        InstallerCore::validatePersonalDestination(locations.personal / std::string(name));
    return locations;
}

void InstallerApp::authoriseAndInstall(const fs::path& payload, const fs::path& personal,
                                       const std::vector<std::string>& sealDigests)
{
    if (superRackRunning())
        return finish(InstallerFailure("SuperRack started while checking. Quit it and try again."));
    reportStatus(QStringLiteral("Installing\u2026 macOS may ask for an administrator\u2019s permission."));
    // The event loop stops until the script ends: paint the report now, or the
    // window shows the previous one for the whole run.
    status->repaint();

    const std::unique_ptr<NSAppleScript> script = NSAppleScript::initWithSource(
        install_command::installSource(payload, sealDigests));
    if (!script)
        return finish(InstallerFailure("Could not prepare administrator authorisation."));
    // Blocks the main thread until the script ends or the prompt is dismissed.
    std::optional<NSAppleScriptErrorInfo> errorInfo;
    const std::optional<NSAppleEventDescriptor> result = script->executeAndReturnError(&errorInfo);
    if (!result) {
        const std::optional<std::string> message = errorInfo ? errorInfo->message : std::nullopt;
        return finish(InstallerFailure(message.value_or("Installation was cancelled.")));
    }
    log += QString::fromStdString(result->stringValue.value_or("")) + QLatin1Char('\n');

    inBackground<Unit>(
        this,
        [personal, payload] {
            updatePersonalCopies(personal, payload);
            return Unit{};
        },
        [this](const Attempt<Unit>& outcome) {
            if (outcome.error) {
                try {
                    std::rethrow_exception(outcome.error);
                } catch (const std::exception& error) {
                    return finish(
                        InstallerFailure("System plug-ins installed, but a personal copy could not be updated: " +
                                         Entry::description(error) + ". Save diagnostics and contact Norbrook."));
                }
            }
            install->setEnabled(true);
            update->setEnabled(true);
            reportStatus(QStringLiteral(
                "Installed all six plug-ins.\nOpen SuperRack \u2192 PRESET \u2192 VST3 \u2192 Scan Plugins."));
        });
}

void InstallerApp::updatePersonalCopies(const fs::path& personal, const fs::path& payload)
{
    // One backup folder per refresh, made only when the first existing copy is found.
    personal_copies::refresh(personal, payload, homeFolder() / personalBackupsBase / personal_copies::newUuid());
}

void InstallerApp::finish(const std::exception& error)
{
    install->setEnabled(true);
    update->setEnabled(true);
    reportStatus(QString::fromStdString(Entry::description(error)));
}

void InstallerApp::finish(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        finish(caught);
    }
}
