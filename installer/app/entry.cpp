/*
 * Runs either a payload check on the console or the Qt application, as the command line asks. The
 * check is chosen while the arguments are scanned and returns before a QApplication exists, so it
 * opens no window. Otherwise the delegate is built after QApplication, configured, and started
 * from the event loop.
 */
#include "entry.h"

#include "bundle_location.h"
#include "file_output.h"
#include "installer_app.h"
#include "installer_core.h"

#include <QApplication>

#include <cstdio>
#include <iostream>
#include <string_view>

std::string Entry::description(const std::exception& error)
{
    // The pointer form of the cast gives null for other exception types, which then fall through
    // to what().
    if (auto* failure = dynamic_cast<const InstallerFailure*>(&error))
        return failure->errorDescription();
    return error.what();
}

int Entry::verifyPayload()
{
    try {
        const std::filesystem::path resources = bundle_location::resources();
        const SuiteManifest manifest = SuiteManifest::decode(readWholeFile(resources / "manifest.json"));
        InstallerCore::verifySignature(bundle_location::application());
        InstallerCore::validate(manifest, resources / "Payload");
        // Reached only once the manifest check has passed. Any failure throws past the success
        // line, so that line means every step succeeded.
        for (std::string_view name : InstallerCore::names)
            InstallerCore::verifySignature(resources / "Payload" / std::string(name));
        std::cout << "Verified signed installer and all six payload hashes/signatures: " << manifest.product << " "
                  << manifest.version << "\n"
                  << std::flush;
        return 0;
    } catch (const std::exception& error) {
        std::cerr << description(error) << "\n" << std::flush;
        return 1;
    }
}

int Entry::main(int argc, char** argv)
{
    bool selfTest = false;
    // Starts at 1 to skip the program name. The payload check wins wherever it appears, even after
    // the self-test flag.
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (argument == "--verify-payload")
            return verifyPayload();
        if (argument == "--self-test-ui")
            selfTest = true;
    }

    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("VL Plugins"));
    QApplication::setApplicationName(QStringLiteral("VL Plugins Installer"));
    // Held here for the whole run: the application does not own its delegate.
    InstallerApp delegate(InstallerApp::arguments(argc, argv));
    // Closing the last window quits when the delegate says so.
    application.setQuitOnLastWindowClosed(delegate.applicationShouldTerminateAfterLastWindowClosed());
    delegate.setActivationPolicy(selfTest ? InstallerApp::ActivationPolicy::prohibited
                                          : InstallerApp::ActivationPolicy::regular);
    // Queued, so the call waits until exec() is running the event loop; a direct call would run
    // before it.
    QMetaObject::invokeMethod(&delegate, &InstallerApp::applicationDidFinishLaunching, Qt::QueuedConnection);
    application.exec();
    return 0;
}
