// The QR linking page's logic: code extraction, the server's error words,
// the countdown and polling on a manual clock against the fake account
// server, the scan tab stopping both, and a dismissed approval rejecting
// the request.
#include "core/storage/routing_repository.h"
#include "core/util/json_qstring.h"
#include "features/account/qr_link_screen.h"
#include "features/servers/still_frame_source.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/features/account/account_server_stage.h"
#include "tests/support/doubles/recording_account_questions.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/screens/app_container_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

using Json = nlohmann::ordered_json;
using test::runTask;

// The texts are built on the first call and live until the program ends, so a reference to them
// stays valid however long a model is kept.
const AppLocalizations& english()
{
    static const AppLocalizations texts = lookupAppLocalizations(LocaleTag::parse(u"en"));
    return texts;
}

// The bare-code cases sit on either side of a length limit: "abcdefghijklmno" has 15 characters
// and is refused, "abcdefgh-_klmnop" has 16 and is taken. The text with a space is 17 long, so it
// fails for its character and not its length. A login link has a query but no code parameter, so
// it yields nothing.
TEST(QrLinkParse, TakesTheCodeOfALinkOrALongBareCode)
{
    const struct {
        QString text;
        std::optional<QString> code;
    } cases[] = {
        {"link?code=abc", QStringLiteral("abc")},  {"https://x.test/l?code=abc&v=2", QStringLiteral("abc")},
        {"  x?code=abc  ", QStringLiteral("abc")}, {"link?code=", std::nullopt},
        {"abcdefghijklmno", std::nullopt},         {"abcdefgh-_klmnop", QStringLiteral("abcdefgh-_klmnop")},
        {"abcdefgh ijklmnop", std::nullopt},       {"   ", std::nullopt},
        {"orbvane://login?u=anna", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QrLinkModel::parseLink(c.text), c.code) << c.text.toStdString();
}

// Trimming serves only the lookup: " expired " finds its text, while the unknown " gone " comes
// back with its spaces and an empty key.
TEST(QrLinkCodeError, NamesTheServersWordsTrimmedAndPassesOthersAsTheyCame)
{
    const struct {
        QString message;
        QString key;
        QString text;
    } cases[] = {
        {" expired ", "qrLinkCodeExpired", "The code has expired — refresh the QR on the other device"},
        {"not_found", "qrLinkCodeNotFound", "Code not found — show the QR again"},
        {"used", "qrLinkCodeUsed", "This code has already been used"},
        {"wrong_kind", "qrLinkWrongKind",
         "This QR belongs to an already connected device — the new one should be scanning"},
        {"gone", "", "gone"},
        {" gone ", "", " gone "},
    };
    for (const auto& c : cases) {
        const ShownText shown = QrLinkModel::codeError(english(), c.message);
        EXPECT_EQ(shown.key, c.key);
        EXPECT_EQ(shown.text, c.text);
    }
}

// The models are locals of the tests and are destroyed before these members, which their sinks and
// dependencies refer to.
class QrLinkModelTest : public ::testing::Test {
protected:
    // The server has to be running first, because its options go into the container. If it did not
    // start, the fatal assertion ends SetUp with app still null, and googletest then skips the
    // test body.
    void SetUp() override
    {
        ASSERT_TRUE(server.started());
        app = std::make_unique<test::AppContainerFixture>(0, server.options());
    }

    // Builds a model wired to the fake server, the manual timers and the recording sinks. It does
    // not call start(), so a test can set its script first or go straight to the scan tab.
    std::unique_ptr<QrLinkModel> make(QrLinkMode mode)
    {
        auto scanner = std::make_unique<StillFrameSource>();
        // The raw pointer is taken before ownership moves into the model. It belongs to the newest
        // model and is valid only while that one lives.
        stills = scanner.get();
        // With these intervals advance(10) moves the countdown by one second and advance(20)
        // brings a poll, so a test can step through a code's life without real waiting.
        auto model = std::make_unique<QrLinkModel>(mode, qrLinkModelDeps(app->container()), dialogs, std::move(scanner),
                                                   app->timers, english(), QrLinkModel::Intervals{10, 20});
        model->setSnackSink([this](const ShownText& text) { snacks.append(text.keyOrText()); });
        // The flag is kept apart from the result because the result is optional: a page that
        // closes with nothing would otherwise look like one that stayed open.
        model->setCloseSink([this](std::optional<AppLoginResult> result) {
            closed = true;
            closedWith = std::move(result);
        });
        return model;
    }

    // Waits (real time, generously) until the model's state satisfies DONE.
    template <typename F>
    bool settleUntil(const QrLinkModel& model, F done)
    {
        // The answers come from a server through the event loop, so this wait cannot use the
        // manual clock. That clock stands still here, and the countdown does not move while a
        // reply is awaited.
        QElapsedTimer waited;
        waited.start();
        while (!done(model.state()) && waited.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Asking once more lets a change made by the last round of events count, and makes a
        // timeout come back as false.
        return done(model.state());
    }

    // The filter matches substrings of the request line, so a bare path counts requests of
    // whatever method, while "POST /app/link/reject" counts only that one.
    int requestsOf(const QString& path) const { return int(server.requestLines().filter(path).size()); }

    test::AccountServerStage server;
    std::unique_ptr<test::AppContainerFixture> app;
    test::RecordingAccountQuestions dialogs;
    StillFrameSource* stills = nullptr;
    QStringList snacks;
    bool closed = false;
    std::optional<AppLoginResult> closedWith;
};

// A lifetime of 3 is traced to its end: two ticks show 2 and 1, the third uses the code up and a
// second offer is requested. The poll keeps answering pending, so nothing else ends the code
// early.
TEST_F(QrLinkModelTest, ACodeCountsDownAndIsRenewedWhenItRunsOut)
{
    server.rules(
        {{"POST /app/link/offer", {{"body", {{"code", "C1"}, {"secret", "s"}, {"payload", "p"}, {"expires_in", 3}}}}},
         {"GET /app/link/poll", {{"body", {{"status", "pending"}}}}}});
    auto model = make(QrLinkMode::addDevice);
    model->start();
    ASSERT_TRUE(settleUntil(*model, [](const QrLinkView& v) { return v.code.has_value(); }));
    EXPECT_EQ(model->state().secondsLeft, 3);
    QList<int> seen;
    for (int tick = 0; tick < 2; ++tick) {
        app->timers.advance(10);
        seen.append(model->state().secondsLeft);
    }
    EXPECT_EQ(seen, (QList<int>{2, 1}));
    EXPECT_EQ(requestsOf("/app/link/offer"), 1);
    app->timers.advance(10);
    // Both conditions are needed. The request count alone is met while the new code is still on
    // its way, and the code alone could be the old one.
    ASSERT_TRUE(settleUntil(
        *model, [this](const QrLinkView& v) { return v.code.has_value() && requestsOf("/app/link/offer") == 2; }));
    EXPECT_EQ(model->state().secondsLeft, 3);
}

// The answer has no expires_in, so the countdown falls back to 120 and the first tick shows 119.
// Signing in asks for its code at /app/link/request, where adding a device uses /app/link/offer.
TEST_F(QrLinkModelTest, ACodeWithoutALifetimeCountsFrom120)
{
    server.rules({{"POST /app/link/request", {{"body", {{"code", "C1"}, {"secret", "s"}, {"payload", "p"}}}}},
                  {"GET /app/link/poll", {{"body", {{"status", "pending"}}}}}});
    auto model = make(QrLinkMode::signIn);
    model->start();
    ASSERT_TRUE(settleUntil(*model, [](const QrLinkView& v) { return v.code.has_value(); }));
    EXPECT_EQ(model->state().secondsLeft, 120);
    app->timers.advance(10);
    EXPECT_EQ(model->state().secondsLeft, 119);
}

TEST_F(QrLinkModelTest, TheScanTabStopsTheCountdownAndPollingAndTheCodeTabRenewsIt)
{
    server.rules(
        {{"POST /app/link/offer", {{"body", {{"code", "C1"}, {"secret", "s"}, {"payload", "p"}, {"expires_in", 50}}}}},
         {"GET /app/link/poll", {{"body", {{"status", "pending"}}}}}});
    auto model = make(QrLinkMode::addDevice);
    model->start();
    ASSERT_TRUE(settleUntil(*model, [](const QrLinkView& v) { return v.code.has_value(); }));
    model->setTab(1);
    EXPECT_TRUE(stills->isStarted());
    // The number of polls so far is only a baseline; what matters is that it does not grow while
    // the scan tab is open.
    const int polls = requestsOf("/app/link/poll");
    // On the code tab this would be 20 countdown steps and 10 polls. The seconds must still read
    // 50 afterwards, so the countdown is frozen and not merely hidden.
    app->timers.advance(200);
    test::settle();
    EXPECT_EQ(model->state().secondsLeft, 50);
    EXPECT_EQ(requestsOf("/app/link/poll"), polls);
    // Going back does not resume the old code. The scanner stops and a second offer is requested,
    // because the first code went unwatched in the meantime.
    model->setTab(0);
    EXPECT_FALSE(stills->isStarted());
    ASSERT_TRUE(settleUntil(
        *model, [this](const QrLinkView& v) { return v.code.has_value() && requestsOf("/app/link/offer") == 2; }));
}

// Each answer but pending ends the polling. A used code shows the device's name if there is one, a
// rejected one shows an error, and only an answer that carries a login closes the page.
TEST_F(QrLinkModelTest, PollAnswersCloseOrStopTheCode)
{
    // The expected name is wrapped in the Unicode isolates U+2068 and U+2069, which keep a name
    // written right to left from reordering the sentence around it.
    const struct {
        Json poll;
        ShownText result;
        QString error;
        bool closes;
    } cases[] = {
        {{{"status", "used"}, {"device_name", "Phone"}},
         keyed("qrLinkConnected", english().qrLinkConnected(QStringLiteral("\u2068Phone\u2069"))),
         "",
         false},
        {{{"status", "used"}}, keyed("qrLinkConnectedUnnamed", english().qrLinkConnectedUnnamed()), "", false},
        {{{"status", "rejected"}}, {}, "qrLinkRejectedOnOther", false},
        {{{"status", "used"},
          {"login",
           {{"device", {{"device_id", 3}, {"client_id", "c-3"}, {"ip", "192.0.2.3"}, {"public_key", "pk3"}}},
            {"account_email", "a@x"},
            {"access_token", "t"},
            {"refresh_token", "r"}}}},
         {},
         "",
         true},
    };
    for (const auto& c : cases) {
        // The fixture is shared by all the cases, so the flag is cleared for each; otherwise the
        // wait below could end on an earlier close.
        closed = false;
        server.rules({{"POST /app/link/request", {{"body", {{"code", "C1"}, {"secret", "s"}, {"payload", "p"}}}}},
                      {"GET /app/link/poll", {{"body", c.poll}}}});
        auto model = make(QrLinkMode::signIn);
        model->start();
        ASSERT_TRUE(settleUntil(*model, [](const QrLinkView& v) { return v.code.has_value(); }));
        app->timers.advance(20);
        // The wait ends on whichever outcome comes first, so a wrong one fails at the comparisons
        // below instead of running into the time limit.
        ASSERT_TRUE(settleUntil(
            *model, [&](const QrLinkView& v) { return closed || !v.result.isEmpty() || !v.error.isEmpty(); }));
        EXPECT_EQ(model->state().result.key, c.result.key);
        EXPECT_EQ(model->state().result.text, c.result.text);
        EXPECT_EQ(model->state().error.key, c.error);
        EXPECT_EQ(closed, c.closes);
        // The result is read only where a close is expected, since the optional is empty in the
        // other cases.
        if (c.closes) {
            EXPECT_EQ(closedWith->accountEmail, "a@x");
        }
        const int polls = requestsOf("/app/link/poll");
        // This covers five poll intervals of 20. An unchanged count shows that the final answer
        // stopped the timer for good.
        app->timers.advance(100);
        test::settle();
        EXPECT_EQ(requestsOf("/app/link/poll"), polls);
    }
}

// Dismissing the question counts as a refusal: the server gets one reject and no approve, so the
// other device is not left waiting. The page stays open with the scanner running and busy cleared,
// ready for the next code.
TEST_F(QrLinkModelTest, ADismissedApprovalRejectsTheRequest)
{
    server.rules(
        {{"POST /app/link/offer", {{"status", 500}}},
         {"GET /app/link/info", {{"body", {{"kind", "request"}, {"status", "pending"}, {"device_name", "Phone"}}}}},
         {"POST /app/link/reject", {{"body", Json::object()}}}});
    // The script must be set before detect(), because the question is asked and answered while
    // that task runs.
    dialogs.script().dismiss = true;
    auto model = make(QrLinkMode::addDevice);
    model->setTab(1);
    runTask(model->detect(QStringLiteral("x?code=REQ1")));
    EXPECT_EQ(dialogs.lastShown()->titleKey, "qrLinkApproveTitle");
    EXPECT_EQ(requestsOf("POST /app/link/reject"), 1);
    EXPECT_EQ(requestsOf("/app/link/approve"), 0);
    EXPECT_FALSE(closed);
    EXPECT_TRUE(stills->isStarted());
    EXPECT_FALSE(model->state().busy);
}

// The first text holds no code and is refused as a foreign QR. The second holds one, but the
// server says it is an offer, which a page that itself offers codes cannot approve.
TEST_F(QrLinkModelTest, ScannedTextsThatAreNoCodeOrTheWrongKindAreRefused)
{
    server.rules({{"POST /app/link/offer", {{"status", 500}}},
                  {"GET /app/link/info", {{"body", {{"kind", "offer"}, {"status", "pending"}}}}}});
    auto model = make(QrLinkMode::addDevice);
    model->setTab(1);
    runTask(model->detect(QStringLiteral("orbvane://login?u=anna")));
    runTask(model->detect(QStringLiteral("x?code=OFFER1")));
    EXPECT_EQ(snacks, (QStringList{"qrLinkNotOurQr", "qrLinkWrongKind"}));

    // The same login link gets a different answer in sign-in mode. The list of messages is shared
    // with the first model, so only the last entry is looked at.
    auto signIn = make(QrLinkMode::signIn);
    signIn->setTab(1);
    runTask(signIn->detect(QStringLiteral("orbvane://login?u=anna")));
    EXPECT_EQ(snacks.last(), "premiumQrScannedLoginOnly");
    // The link is recognised but not acted on: no login request leaves the page.
    EXPECT_EQ(requestsOf("/app/login"), 0);
}

} // namespace
} // namespace orbvane
