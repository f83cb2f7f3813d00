#pragma once

#include "trusted_session.h"
#include "url_session.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QUrl>

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QLabel;
class QMainWindow;
class QPushButton;
class QWidget;

// The installer's application delegate: owns the one window and what one run
// of the application remembers.
class InstallerApp : public QObject
{
    Q_OBJECT

public:
    enum class ActivationPolicy { regular = 0, prohibited = 2 };

    static constexpr int contentWidth = 680;
    static constexpr int contentHeight = 600;

    explicit InstallerApp(std::vector<std::string> arguments);
    ~InstallerApp() override;

    static std::vector<std::string> arguments(int argc, char** argv);

    // The one conversion from the layout's bottom-left origin (y upward) to
    // the widget's top-left origin.
    static QRect frameInContent(int x, int y, int width, int height);

    void setActivationPolicy(ActivationPolicy policy) { activationPolicy = policy; }
    bool applicationShouldTerminateAfterLastWindowClosed() const { return true; }

    // The label and control area of the window, whose direct children are the
    // labels and buttons in the order they were added.
    QWidget* contentView() const;

    // Shows text in the status label and appends it, with a line feed, to log.
    void reportStatus(const QString& text);

    // log, then the system's version and the product key.
    QString diagnosticsText() const;

    // Writes the diagnostics text to path, replacing a file there; a failure
    // is reported as the status.
    void writeDiagnostics(const QString& path);

    QPointer<QMainWindow> window;
    QPointer<QLabel> status;
    QPointer<QPushButton> install;
    QPointer<QPushButton> update;
    TrustedSession networkGuard;
    // The one session for the update query and download, made on first use.
    std::unique_ptr<UrlSession> session;
    std::optional<std::pair<QUrl, QString>> latest;
    QString log = QStringLiteral("VL Plugins installer 0.1.1\n");
    const QString version = QStringLiteral("0.1.1");

public slots:
    void applicationDidFinishLaunching();
    void installSuite();
    void checkUpdates();
    void openGuide();
    void saveDiagnostics();
    void openLegal();
    void fetchUpdate(bool silent);

public:
    // Downloads an offered image into the Downloads folder and verifies it.
    void downloadUpdate(const QUrl& url, const QString& fileName);

    // The install flow (install_flow.cpp). The static stages run on the
    // global thread pool and touch no member.
    struct InstallLocations {
        std::filesystem::path payload, personal;
        // Of the bundles verified in payload (InstallerCore::sealDigests).
        std::vector<std::string> sealDigests;
    };
    bool superRackRunning() const;
    static InstallLocations preflightSuite();
    void authoriseAndInstall(const std::filesystem::path& payload, const std::filesystem::path& personal,
                             const std::vector<std::string>& sealDigests);
    static void updatePersonalCopies(const std::filesystem::path& personal, const std::filesystem::path& payload);
    // Ends a failed flow: both buttons back, the error's description reported.
    void finish(const std::exception& error);
    void finish(std::exception_ptr error);

private:
    UrlSession& urlSession();
    // On the session's delivery thread; every effect is posted to the main thread.
    void handleLatestReply(bool silent, const std::optional<QByteArray>& data,
                           const std::optional<UrlSession::Response>& response);
    void storeUpdate(const QString& fileName, const std::optional<QString>& location,
                     const std::optional<UrlSession::Response>& response, const std::optional<QString>& error);

    void buildMenu();
    void buildWindow();
    void restoreFrame();
    void addLabel(const QString& text, QRect frame, int size, bool semibold);
    QPushButton* addButton(const QString& title, void (InstallerApp::*action)(), QRect frame);
    // The output path when the command line asks for the self-test.
    std::optional<std::string> selfTestOutput() const;

    std::vector<std::string> commandLine;
    ActivationPolicy activationPolicy = ActivationPolicy::regular;
};
