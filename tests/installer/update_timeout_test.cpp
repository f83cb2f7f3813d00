// Built against the installer code with its time-outs shortened (a test-only
// build): one second without data, two and a half for a whole transfer.
#include "update_harness.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace update_harness;

namespace {

const QString downloading = QStringLiteral("Downloading update to Downloads\u2026");
const QString timedOut = QStringLiteral("Update download failed: The request timed out.");
const std::string imageTarget = "/downloads/VL-Plugins-0.2.0-arm64.dmg";

class UpdateTimeout : public UpdateTest
{
protected:
    QString downloadServedAs(HttpReply reply)
    {
        serve(updateHost, imageTarget, std::move(reply));
        serveQuery(offer("0.2.0", https(updateHost, imageTarget)));
        app->update->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return app->update->text() == "Download update 0.2.0"; }, 20000));
        app->update->click();
        EXPECT_EQ(statusText(), downloading);
        EXPECT_TRUE(QTest::qWaitFor([&] { return statusText() != downloading; }, 30000));
        return statusText();
    }
};

TEST_F(UpdateTimeout, TransferStillArrivingWhenTheWholeTimeRunsOutFails)
{
    // A byte every 200 ms keeps the wait for data short, so only the limit
    // on the whole transfer can end it: 2,000 bytes would take 400 s.
    HttpReply trickle{200, {}, std::string(2000, 'x')};
    trickle.byteInterval = std::chrono::milliseconds(200);
    EXPECT_EQ(downloadServedAs(trickle), timedOut);
    std::error_code missing;
    EXPECT_TRUE(!fs::exists(downloads(), missing) || fs::is_empty(downloads()));
}

TEST_F(UpdateTimeout, ReplyThatStopsSendingFails)
{
    HttpReply stall{200, {}, std::string(2000, 'x')};
    stall.stallAfterHeaders = true;
    EXPECT_EQ(downloadServedAs(stall), timedOut);
}

TEST_F(UpdateTimeout, TrickledQueryIsAnUnusableReply)
{
    HttpReply trickle{200, {}, offer("0.2.0", https(updateHost, imageTarget)) + std::string(2000, ' ')};
    trickle.byteInterval = std::chrono::milliseconds(200);
    serve(updateHost, queryTarget, trickle);
    app->update->click();
    EXPECT_TRUE(statusBecomes("No published Apple Silicon update is available. The bundled installer works offline."));
    EXPECT_EQ(app->update->text(), "Check for updates");
}

} // namespace
