// The my-server page's tables: status and error texts per state, the
// number entries of the port and MTU dialogs, the paste dialog's prefill
// and the manual dialog's link.
#include "core/selfserver/self_server_state.h"
#include "features/myserver/manual_server_dialog_model.h"
#include "features/myserver/my_server_rules.h"
#include "features/myserver/own_server_power_view.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/support/doubles/recording_my_server_questions.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

namespace orbvane {
namespace {

// Expected wordings are looked up here rather than typed out, so a reworded message does not break
// the comparisons that go through it.
const AppLocalizations kEn = lookupAppLocalizations(LocaleTag::parse(u"en"));

// Crosses each of the five run states with both values of busy. The error argument is left empty
// throughout, so what is checked here comes from the run state and busy alone.
TEST(MyServerRules, StatusLineFollowsTheRunState)
{
    using R = SelfServerRunState;
    // The key and button columns hold message keys, not wording. The wording of the status line is
    // checked by looking the same key up in kEn.
    const struct {
        R run;
        const char* key;
        StatusRole role;
        const char* button;
    } cases[] = {
        {R::stopped, "myServerStateStopped", StatusRole::muted, "myServerStart"},
        {R::starting, "myServerStateStarting", StatusRole::tertiary, "myServerStart"},
        {R::running, "myServerStateRunning", StatusRole::primary, "myServerStop"},
        // Stopping reads as starting, as the page has always shown it.
        {R::stopping, "myServerStateStarting", StatusRole::tertiary, "myServerStart"},
        {R::failed, "myServerStateFailed", StatusRole::error, "myServerStart"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(selfServerRunStateName(c.run).toStdString());
        // Busy may change nothing but enabled. A running server that is busy still reads
        // myServerStateRunning and still carries myServerStop, but its button is off.
        for (const bool busy : {false, true}) {
            const OwnServerPowerView view = OwnServerPowerView::build(c.run, std::nullopt, busy, kEn);
            EXPECT_EQ(view.status.key, c.key);
            EXPECT_EQ(view.status.text, kEn.message(QString::fromLatin1(c.key), {}));
            EXPECT_EQ(view.colour, c.role);
            EXPECT_EQ(view.button.key, c.button);
            // Only running makes the button a stop button. A stopping server therefore has stops
            // false, in line with its myServerStart key.
            EXPECT_EQ(view.stops, c.run == R::running);
            EXPECT_EQ(view.enabled, !busy);
            // This holds for the failed row too: the error line comes from the error argument, so
            // a failed state passed with std::nullopt shows none.
            EXPECT_FALSE(view.error);
        }
    }
}

TEST(MyServerRules, EveryErrorHasItsText)
{
    using E = SelfServerError;
    // Add a row here along with a new error value, because nothing in the loop would notice one
    // that is absent from the list.
    const QList<QPair<E, QString>> cases{{E::noHelper, "myServerErrNoHelper"},
                                         {E::portBusy, "myServerErrPortBusy"},
                                         {E::startFailed, "myServerErrStartFailed"},
                                         {E::keygenFailed, "myServerErrKeygen"},
                                         {E::natConflict, "myServerErrNatConflict"}};
    for (const auto& [error, key] : cases) {
        const OwnServerPowerView view = OwnServerPowerView::build(SelfServerRunState::failed, error, false, kEn);
        // This has to be an assertion that ends the test, since the next lines dereference the
        // optional and an empty one must not be read.
        ASSERT_TRUE(view.error) << key.toStdString();
        EXPECT_EQ(view.error->key, key);
        EXPECT_FALSE(view.error->text.isEmpty());
    }
}

TEST(MyServerRules, NumberEntries)
{
    // Each text goes through both parsers, and std::nullopt means refused. Ports run from 1 to
    // 65535 and MTUs from 1280 to 1500, both ends included, so "1279" is a port but no MTU and
    // "1280" is both. Spaces around a number are dropped, as " 65535 " shows. Empty text, a
    // fraction and a number too large for a 32-bit int are refused rather than cut short or
    // wrapped.
    const struct {
        const char* text;
        std::optional<int> port;
        std::optional<int> mtu;
    } cases[] = {
        {"0", std::nullopt, std::nullopt},
        {"65536", std::nullopt, std::nullopt},
        {"abc", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"8443", 8443, std::nullopt},
        {" 65535 ", 65535, std::nullopt},
        {"1279", 1279, std::nullopt},
        {"1280", 1280, 1280},
        {"1500", 1500, 1500},
        {"1501", 1501, std::nullopt},
        {"12.5", std::nullopt, std::nullopt},
        {"99999999999", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parsePort(QString::fromLatin1(c.text)), c.port);
        EXPECT_EQ(parseWgMtu(QString::fromLatin1(c.text)), c.mtu);
    }
}

TEST(MyServerRules, PastePrefillTakesOnlyLinksAndWireGuardTexts)
{
    // The trailing newline is deliberate: the expected prefill is the trimmed text, so the row
    // also proves that the end is stripped.
    const QString conf = QStringLiteral("[Interface]\nPrivateKey = k\nAddress = 10.66.0.2/32\n");
    const QList<QPair<QString, QString>> cases{
        {QStringLiteral("vless://u@h:443#A"), QStringLiteral("vless://u@h:443#A")},
        {QStringLiteral("  vless://u@h:443  \n"), QStringLiteral("vless://u@h:443")},
        {conf, conf.trimmed()},
        {QStringLiteral("# note\n[Interface]\n"), QStringLiteral("# note\n[Interface]")},
        {QStringLiteral("hello"), QString()},
        {QStringLiteral("see vless://u@h:1"), QString()},
        {QStringLiteral("VLESS://u@h:1"), QString()},
        {QString(), QString()},
    };
    // Qt treats a null and an empty QString as equal, so the refused rows accept either from
    // pastePrefill.
    for (const auto& [clipboard, prefill] : cases)
        EXPECT_EQ(pastePrefill(clipboard), prefill) << clipboard.toStdString();
}

// --- the manual dialog ------------------------------------------------------------

QStringList manualValues(const QString& host, const QString& port,
                         const QString& sni = QStringLiteral("www.microsoft.com"))
{
    // The list is positional and must keep the order of ManualServerDialogModel's field indices,
    // because tests below overwrite single slots through uuid, shortId and lanSubnet. The two
    // empty slots are optional: links are built without them.
    return {host, port,     QStringLiteral("2f1d7c1e-3b4a-4c5d-9e8f-0a1b2c3d4e5f"), QStringLiteral("K"), QString(),
            sni,  QString()};
}

TEST(ManualServerDialog, RefusesIncompleteValues)
{
    // The first rows cover missing values and bad ports: 0 and 65536 sit just outside the range,
    // and "x" is no number. A host or access key made only of spaces counts as missing.
    QList<QStringList> refused{
        {QString(), QStringLiteral("443"), QString(), QString(), QString(), QStringLiteral("www.microsoft.com"),
         QString()},
        manualValues(QStringLiteral("h.example"), QStringLiteral("0")),
        manualValues(QStringLiteral("h.example"), QStringLiteral("65536")),
        manualValues(QStringLiteral("h.example"), QStringLiteral("x")),
        manualValues(QStringLiteral("  "), QStringLiteral("443")),
        {QStringLiteral("h.example"), QStringLiteral("443"), QStringLiteral(" "), QStringLiteral("K"), QString(),
         QString(), QString()},
        {QStringLiteral("h.example"), QStringLiteral("443"), QStringLiteral("U"), QString(), QString(), QString(),
         QString()},
    };
    // Changes one slot of an otherwise complete set, so a refusal can only be due to the access
    // key.
    const auto withUuid = [](const QString& uuid) {
        QStringList values = manualValues(QStringLiteral("h.example"), QStringLiteral("443"));
        values[ManualServerDialogModel::uuid] = uuid;
        return values;
    };
    refused += QList<QStringList>{withUuid(QStringLiteral("U")),
                                  withUuid(QStringLiteral("user@evil.example:443/")),
                                  withUuid(QStringLiteral("2f1d7c1e-3b4a-4c5d-9e8f-0a1b2c3d4e5f@evil.example:443/")),
                                  manualValues(QStringLiteral("user@evil.example"), QStringLiteral("443")),
                                  manualValues(QStringLiteral("evil.example:443/x"), QStringLiteral("443")),
                                  manualValues(QStringLiteral("h.example\n[Interface]"), QStringLiteral("443"))};
    for (const QStringList& values : refused)
        EXPECT_FALSE(ManualServerDialogModel::linkFor(values)) << values.join('|').toStdString();
}

TEST(ManualServerDialog, BuildsTheServersOwnLink)
{
    // An emptied sni falls back to the default name, whereas an empty short id leaves the sid
    // parameter out altogether.
    const auto cleared = ManualServerDialogModel::linkFor(manualValues(QStringLiteral("h.example"), "443", ""));
    ASSERT_TRUE(cleared);
    EXPECT_TRUE(cleared->contains("sni=www.microsoft.com"));
    EXPECT_FALSE(cleared->contains("sid="));

    // An IPv6 address needs brackets, or its own colons would run into the one before the port.
    // The port is typed with spaces here, and they must not reach the link.
    const auto ipv6 = ManualServerDialogModel::linkFor(manualValues(QStringLiteral("2001:db8::5"), " 443 "));
    ASSERT_TRUE(ipv6);
    EXPECT_TRUE(ipv6->contains("@[2001:db8::5]:443")) << ipv6->toStdString();

    QStringList full = manualValues(QStringLiteral(" vpn.example "), QStringLiteral("8443"), QStringLiteral("a.b"));
    full[ManualServerDialogModel::shortId] = QStringLiteral("ab12");
    full[ManualServerDialogModel::lanSubnet] = QStringLiteral("192.168.1.0/24");
    const auto link = ManualServerDialogModel::linkFor(full);
    ASSERT_TRUE(link);
    // Checking up to the question mark pins the trimmed host and shows that nothing stands between
    // the port and the parameters.
    EXPECT_TRUE(link->startsWith("vless://2f1d7c1e-3b4a-4c5d-9e8f-0a1b2c3d4e5f@vpn.example:8443?"))
        << link->toStdString();
    EXPECT_TRUE(link->contains("pbk=K"));
    EXPECT_TRUE(link->contains("sid=ab12"));
    EXPECT_TRUE(link->contains("sni=a.b"));
    EXPECT_TRUE(link->contains("lan=192.168.1.0"));
}

TEST(ManualServerDialog, UntouchedSaveStaysOpenWithTheRequiredLine)
{
    test::RecordingMyServerQuestions dialogs;
    const FormPrompt prompt = ManualServerDialogModel(kEn).prompt();
    // The size is asserted first because the list built from these fields is indexed by position
    // below.
    ASSERT_EQ(prompt.fields.size(), ManualServerDialogModel::fieldCount);
    // Submitting each field's initial text unchanged is the same as pressing save at once: port
    // and sni are prefilled, but required values are still blank.
    QStringList untouched;
    for (const FormField& field : prompt.fields)
        untouched.append(field.text);
    EXPECT_EQ(untouched[ManualServerDialogModel::port], "443");
    EXPECT_EQ(untouched[ManualServerDialogModel::sni], "www.microsoft.com");
    dialogs.formAnswers = {untouched};
    EXPECT_FALSE(test::runTask(showMyServerManualDialog(dialogs, kEn)));
    ASSERT_EQ(dialogs.refusals.size(), 1);
    // The refusal names no field, since the line about required values concerns the form as a
    // whole.
    EXPECT_FALSE(dialogs.refusals[0].field);
    EXPECT_EQ(dialogs.refusals[0].text, kEn.myServerFieldRequired());
}

TEST(ManualServerDialog, AWrongAccessKeyOrAddressIsNamedAtItsField)
{
    test::RecordingMyServerQuestions dialogs;
    QStringList badUuid = manualValues(QStringLiteral("h.example"), QStringLiteral("443"));
    badUuid[ManualServerDialogModel::uuid] = QStringLiteral("user@evil.example:443/");
    // Both answers are complete, so neither meets the general line about required values. One
    // recorder serves both runs and gathers the refusals in the order of the answers: the access
    // key first, then the host.
    dialogs.formAnswers = {badUuid, manualValues(QStringLiteral("user@evil.example"), QStringLiteral("443"))};
    EXPECT_FALSE(test::runTask(showMyServerManualDialog(dialogs, kEn)));
    EXPECT_FALSE(test::runTask(showMyServerManualDialog(dialogs, kEn)));
    ASSERT_EQ(dialogs.refusals.size(), 2);
    EXPECT_EQ(dialogs.refusals[0].field, ManualServerDialogModel::uuid);
    EXPECT_EQ(dialogs.refusals[0].text, kEn.myServerFieldUuidHint());
    EXPECT_EQ(dialogs.refusals[1].field, ManualServerDialogModel::host);
    EXPECT_EQ(dialogs.refusals[1].text, kEn.myServerFieldAddressHint());
}

} // namespace
} // namespace orbvane
