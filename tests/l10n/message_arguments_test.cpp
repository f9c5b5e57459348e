/*
 * Checks that arguments given to catalogue messages end up in the text as the catalogue files say.
 * The first test reads the JSON files, works out the expected text itself and compares it with
 * message() called by key. The others check typed members against fixed strings, the errors raised
 * for wrong calls by key, and the sample domain that two messages share across the supported
 * locales.
 */
#include "l10n/app_localizations_lookup.h"
#include "l10n/message_call.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace orbvane;

namespace {

// The catalogue's files in the source tree, next to this test's folder.
QJsonObject catalogueFile(const QString& name)
{
    const QDir tests = QFileInfo(QStringLiteral(__FILE__)).absoluteDir();
    QFile file(tests.filePath(QStringLiteral("../../l10n/catalogue/") + name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Text arguments that would break a formatter reading "%1" or braces.
QString textArgument(const QString& name)
{
    // arg() fills in %1 alone, so the name "folder" gives "folder {%2} <%2> %%". The leftover
    // markers have to come out of the message unchanged.
    return QStringLiteral("%1 {%2} <%2> %%").arg(name);
}

} // namespace

// Every message with arguments, in English and Russian: each argument lands
// where the catalogue's text puts it, integers in plain decimal.
TEST(MessageArguments, LandWhereTheTextPutsThem)
{
    const auto metadata = catalogueFile(QStringLiteral("metadata.json"))[u"messages"].toObject();
    ASSERT_FALSE(metadata.isEmpty());
    int checked = 0;
    for (const char* language : {"en", "ru"}) {
        const auto texts = catalogueFile(QString::fromUtf8(language) + QStringLiteral(".json"));
        const auto catalogue = lookupAppLocalizations(LocaleTag(QString::fromUtf8(language)));
        for (auto it = metadata.begin(); it != metadata.end(); ++it) {
            const auto arguments = it.value()[u"args"].toArray();
            // A plural message holds an object of forms instead of one text, so toString() below
            // would give an empty string for it.
            if (arguments.isEmpty() || it.value().toObject().contains(u"plural"))
                continue;
            SCOPED_TRACE(std::string(language) + " " + it.key().toStdString());
            QString expected = texts[it.key()].toString();
            QStringList given;
            for (qsizetype i = 0; i < arguments.size(); ++i) {
                const auto name = arguments[i][u"name"].toString();
                const bool integer = arguments[i][u"type"].toString() == u"integer";
                // Integers differ by position, 12345 then 13345, so swapped arguments show up.
                // Five digits would also reveal a thousands separator.
                given.append(integer ? QString::number(12345 + 1000 * i) : textArgument(name));
                // The inserted text holds braces only around %2, so replacing a later argument
                // does not touch an earlier one.
                expected.replace(u'{' + name + u'}', given.last());
            }
            EXPECT_EQ(catalogue.message(it.key(), given), expected);
            ++checked;
        }
    }
    // Fails if the loops skipped everything and compared nothing.
    EXPECT_GT(checked, 0);
}

TEST(MessageArguments, TypedMembersWriteIntegersInPlainDecimal)
{
    const auto en = lookupAppLocalizations(LocaleTag(QStringLiteral("en")));
    const auto ru = lookupAppLocalizations(LocaleTag(QStringLiteral("ru")));
    EXPECT_EQ(ru.homeFolderSyncingPercent(42), QStringLiteral("Синхронизация… 42%"));
    EXPECT_EQ(en.premiumDeviceId(1234567), QStringLiteral("Device ID: #1234567"));
    EXPECT_EQ(en.fbItems(-3), QStringLiteral("-3 items"));
    // This message has one text for any count, unlike sharePickCount, so 1 keeps the plural word.
    EXPECT_EQ(en.fbItems(1), QStringLiteral("1 items"));
    EXPECT_EQ(ru.privTimeoutMin(1), QStringLiteral("Через 1 минут"));
    EXPECT_EQ(en.fsSyncDone(2, 5, 0, 0, QStringLiteral("; by index: 1, by walk: 1"), QStringLiteral("; conflicts: 3")),
              QStringLiteral("Synced with 2 device(s): ↑5 ↓0 ✕0; by index: 1, by walk: 1; conflicts: 3"));
    EXPECT_EQ(en.familyLoginConfirmed(QString()), QStringLiteral("Login confirmed: "));
    EXPECT_EQ(ru.premiumBoundDeviceBody(QString()).left(2), QStringLiteral("\n\n"));
    // The result of one message can serve as the text argument of another.
    EXPECT_EQ(en.fsSyncPathCount(en.fsSyncPathLan(), 1), QStringLiteral("LAN 1"));
}

TEST(MessageArguments, CallsByKeyAreChecked)
{
    const auto en = lookupAppLocalizations(LocaleTag(QStringLiteral("en")));
    // An integer argument is read as a number and written anew, so "042" comes out as 42.
    EXPECT_EQ(en.message(u"homeFolderSyncingPercent", {QStringLiteral("042")}), QStringLiteral("Syncing… 42%"));
    EXPECT_EQ(en.message(u"sharePickCount", {QStringLiteral("1")}), QStringLiteral("1 item"));
    EXPECT_THROW(en.message(u"noSuchKey", {}), MessageCallError);
    EXPECT_THROW(en.message(u"homeConnect", {QStringLiteral("x")}), MessageCallError);
    // The same message refuses both a missing argument and one that is not a number.
    EXPECT_THROW(en.message(u"fsSyncAllOffline", {}), MessageCallError);
    EXPECT_THROW(en.message(u"fsSyncAllOffline", {QStringLiteral("two")}), MessageCallError);
}

// The hint and the error of the Russian-sites sheet name one sample domain,
// the same in every language.
TEST(MessageArguments, TheSampleDomainIsOneNameEverywhere)
{
    QStringList samples;
    for (const auto& code : supportedLocales()) {
        SCOPED_TRACE(code.toStdString());
        const auto catalogue = lookupAppLocalizations(LocaleTag(code));
        const QString hint = catalogue.routingAddDomainHint();
        ASSERT_TRUE(hint.endsWith(u')'));
        // Takes the last word inside the closing brackets: "Name (e.g. a.b)" gives "e.g. a.b)",
        // then "e.g. a.b", then "a.b".
        const QString sample = hint.mid(hint.lastIndexOf(u'(') + 1).chopped(1).split(u' ').last();
        EXPECT_TRUE(catalogue.routingInvalidDomain().endsWith(u' ' + sample + u')'));
        samples.append(sample);
    }
    samples.removeDuplicates();
    // Exactly one distinct sample; an empty list of locales would give 0 and fail too.
    EXPECT_EQ(samples.size(), 1);
}
