#include "l10n/app_localizations_lookup.h"
#include "tests/l10n/catalogue_folder.h"
#include "tests/support/qt_printers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <map>
#include <set>

using namespace orbvane;
using orbvane::test::CatalogueFolder;
using ::testing::AnyOf;
using ::testing::Eq;
using ::testing::HasSubstr;
using ::testing::Matcher;
using ::testing::StartsWith;

namespace {

constexpr const char* kLanguages[] = {"ar", "be", "de", "en", "es", "fr", "it", "ja",
                                      "kk", "ko", "pt", "ru", "tr", "uk", "zh"};

// Texts that may read as the English ones in any language: a bare symbol or
// a layout of arguments. Keys whose metadata says "sameInEveryLanguage" are
// equal by rule and need no entry.
const std::set<std::string> kSameAsEnglishEverywhere{
    "myServerOk",         // "OK"
    "fsSyncDirectDetail", // " ({paths})"
};

// Texts a language writes as English does: a name, the letter key of a Latin
// keyboard ("ABC"), or a word the language has taken over unchanged.
const std::map<std::string, std::set<std::string>> kSameAsEnglishIn{
    {"ru", {"serversFieldEndpointHost"}}, // WireGuard's field name
    {"de", {"miscKeyboardLetters", "myServerPort", "fsPort", "serversFieldPort", "viewerPause", "viewerVideo"}},
    {"fr", {"miscKeyboardLetters", "myServerPort", "fsPort", "serversFieldPort", "viewerPause"}},
    {"es", {"miscKeyboardLetters", "betaTag"}},
    {"it",
     {"miscKeyboardLetters", "betaTag", "fsPasswordLabel", "wcPassword", "premiumQrPasswordLabel", "premiumPassword",
      "viewerVideo"}},
    {"tr", {"miscKeyboardLetters", "betaTag", "qrLinkApprovePlatform", "viewerVideo"}},
    {"ja", {"miscKeyboardLetters", "fsSyncPathLan"}},
    {"ko", {"miscKeyboardLetters"}},
    {"zh", {"miscKeyboardLetters"}},
    {"pt", {"miscKeyboardLetters", "betaTag"}},
    {"ar", {"miscKeyboardLetters"}},
};

// The texts whose wording the catalogue's rules fix: for arguments given as
// text, the whole text or the part of it that is fixed.
struct FixedForm {
    const char* language;
    const char* key;
    QStringList arguments;
    Matcher<std::string> text;
};

Matcher<std::string> percentAfterNumberAndBlank(const char* number)
{
    const std::string n(number);
    return AnyOf(HasSubstr(n + " %"), HasSubstr(n + "\u00a0%"), HasSubstr(n + "\u202f%"));
}

std::vector<FixedForm> fixedForms()
{
    std::vector<FixedForm> forms{
        // The word for minutes does not change with the number.
        {"en", "privTimeoutMin", {"1"}, Eq("After 1 minutes")},
        {"ru", "privTimeoutMin", {"1"}, Eq("Через 1 минут")},
        {"en",
         "privBiometricsHint",
         {"Touch ID or your Mac password"},
         Eq("Unlock with Touch ID or your Mac password; the PIN stays as a fallback")},
        // These languages put the argument first.
        {"ja", "privTimeoutMin", {"5"}, Eq("5 分後")},
        {"kk", "privTimeoutMin", {"5"}, Eq("5 минуттан кейін")},
        {"ko", "privTimeoutMin", {"5"}, Eq("5분 후")},
        {"tr", "privTimeoutMin", {"5"}, Eq("5 dakika sonra")},
        {"zh", "privTimeoutMin", {"5"}, Eq("5 分钟后")},
        {"ja", "privBiometricsHint", {"X"}, Eq("X でロック解除。PIN は予備の手段として残ります")},
        {"kk", "privBiometricsHint", {"X"}, Eq("X арқылы құлыпты ашу; PIN-код қосалқы тәсіл болып қалады")},
        {"ko", "privBiometricsHint", {"X"}, Eq("X(으)로 잠금 해제. PIN은 예비 수단으로 남습니다")},
        {"tr", "privBiometricsHint", {"X"}, Eq("X ile kilit açma; PIN yedek yol olarak kalır")},
        // Turkish writes the per-cent sign before the number.
        {"tr", "homeFolderSyncingPercent", {"42"}, Eq("Eşitleniyor… %42")},
        {"tr", "miscDownloadingPct", {"42"}, Eq("İndiriliyor: %42")},
        {"en", "miscDownloadingPct", {"42"}, Eq("Downloading: 42%")},
        {"ru", "miscDownloadingPct", {"42"}, Eq("Загрузка: 42%")},
    };
    for (const char* language : {"de", "ja", "kk", "ko", "tr"})
        forms.push_back({language, "downloadInstall", {"2.5.1"}, StartsWith("2.5.1")});
    for (const char* language : {"de", "es", "fr", "it", "pt"})
        forms.push_back({language, "miscDownloadingPct", {"42"}, percentAfterNumberAndBlank("42")});
    for (const char* language : kLanguages) {
        forms.push_back({language, "sectionVpn", {}, Eq("VPN")});
        forms.push_back({language, "batteryLoading", {}, Eq("…")});
        forms.push_back({language, "fsSyncPathCount", {"LAN", "3"}, Eq("LAN 3")});
    }
    return forms;
}

QSet<QString> placeholders(QString text)
{
    text.remove(QStringLiteral("{{")).remove(QStringLiteral("}}"));
    QSet<QString> names;
    static const QRegularExpression placeholder(QStringLiteral("\\{(\\w+)\\}"));
    for (const auto& match : placeholder.globalMatch(text))
        names.insert(match.captured(1));
    return names;
}

QSet<QString> argumentNames(const QJsonObject& message)
{
    QSet<QString> names;
    for (const auto& argument : message[u"args"].toArray())
        names.insert(argument[u"name"].toString());
    return names;
}

// The blanks at each end, which joined messages rely on.
std::pair<QString, QString> edges(const QString& text)
{
    static const QRegularExpression leading(QStringLiteral("^\\s*")), trailing(QStringLiteral("\\s*$"));
    return {leading.match(text).captured(), trailing.match(text).captured()};
}

// Emoji and other pictographs, in order.
QString pictographs(const QString& text)
{
    QString found;
    for (const char32_t c : text.toUcs4()) {
        if (QChar::category(c) == QChar::Symbol_Other)
            found += QString::fromUcs4(&c, 1);
    }
    return found;
}

// One language file of the catalogue, checked once its language is built;
// until then its tests are skipped, so each turns on when the language is
// added to the build.
class CatalogueFile : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        language = QString::fromUtf8(GetParam());
        if (!supportedLocales().contains(language))
            GTEST_SKIP() << GetParam() << " is not built yet";
        metadata = CatalogueFolder::object(QStringLiteral("metadata.json"))[u"messages"].toObject();
        english = CatalogueFolder::object(QStringLiteral("en.json"));
        texts = CatalogueFolder::object(language + QStringLiteral(".json"));
        ASSERT_FALSE(metadata.isEmpty());
        ASSERT_FALSE(texts.isEmpty());
    }

    QJsonObject message(const QString& key) const { return metadata.value(key).toObject(); }
    bool isPlural(const QString& key) const { return message(key).contains(u"plural"); }

    QString language;
    QJsonObject metadata;
    QJsonObject english;
    QJsonObject texts;
};

TEST_P(CatalogueFile, HoldsEveryMessageWithItsArguments)
{
    for (const QString& key : metadata.keys()) {
        SCOPED_TRACE(key.toStdString());
        const QJsonValue value = texts.value(key);
        const auto arguments = argumentNames(message(key));
        if (isPlural(key)) {
            ASSERT_TRUE(value.isObject());
            const auto forms = value.toObject();
            ASSERT_TRUE(forms.contains(u"other"));
            EXPECT_EQ(placeholders(forms[u"other"].toString()), arguments);
            for (const auto& form : forms) {
                EXPECT_FALSE(form.toString().trimmed().isEmpty());
                EXPECT_TRUE(arguments.contains(placeholders(form.toString())));
            }
        } else {
            // a message that is not plural has one form
            ASSERT_TRUE(value.isString());
            EXPECT_FALSE(value.toString().trimmed().isEmpty());
            EXPECT_EQ(placeholders(value.toString()), arguments);
        }
    }
    for (const auto& key : texts.keys())
        EXPECT_TRUE(metadata.contains(key) || key.startsWith(u"@@")) << key.toStdString();
}

// Blanks at either end, line breaks and emoji stand as in English.
TEST_P(CatalogueFile, KeepsTheShapeOfTheEnglishTexts)
{
    for (const QString& key : metadata.keys()) {
        if (isPlural(key))
            continue;
        SCOPED_TRACE(key.toStdString());
        const QString text = texts.value(key).toString();
        const QString source = english.value(key).toString();
        EXPECT_EQ(edges(text), edges(source));
        EXPECT_EQ(text.count(u'\n'), source.count(u'\n'));
        EXPECT_EQ(pictographs(text), pictographs(source));
    }
}

TEST_P(CatalogueFile, TranslatesEveryTextButNamesAndSymbols)
{
    if (language == u"en")
        GTEST_SKIP() << "the source of the others";
    const auto own = kSameAsEnglishIn.find(language.toStdString());
    for (const QString& key : metadata.keys()) {
        const std::string name = key.toStdString();
        if (isPlural(key) || message(key)[u"sameInEveryLanguage"].toBool() || kSameAsEnglishEverywhere.contains(name) ||
            (own != kSameAsEnglishIn.end() && own->second.contains(name)))
            continue;
        EXPECT_NE(texts.value(key).toString(), english.value(key).toString())
            << key.toStdString() << " copies the English";
    }
}

// The note for a native reviewer: the texts are a translation from the
// English. The English source and the Russian texts have none.
TEST_P(CatalogueFile, OpensWithTheTranslatorsNote)
{
    if (language == u"en" || language == u"ru")
        GTEST_SKIP() << "not a translation";
    const QString file = QString::fromUtf8(CatalogueFolder::bytes(language + QStringLiteral(".json")));
    static const QRegularExpression firstKey(QStringLiteral("^\\s*\\{\\s*\"@@note\"\\s*:\\s*\"[^\"]+\""));
    EXPECT_TRUE(firstKey.match(file).hasMatch());
}

// Through the built catalogue, as the app reads it.
TEST_P(CatalogueFile, UsesTheFixedFormsAndSharedTexts)
{
    const auto catalogue = lookupAppLocalizations(LocaleTag(language));
    int checked = 0;
    for (const auto& form : fixedForms()) {
        if (language != QString::fromUtf8(form.language))
            continue;
        SCOPED_TRACE(form.key);
        EXPECT_THAT(catalogue.message(QString::fromUtf8(form.key), form.arguments).toStdString(), form.text);
        ++checked;
    }
    EXPECT_GT(checked, 0);
    for (const QString& key : metadata.keys()) {
        const QString twin = message(key)[u"sameTextAs"].toString();
        if (!twin.isEmpty()) {
            EXPECT_EQ(texts.value(key).toString(), texts.value(twin).toString())
                << key.toStdString() << " and " << twin.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(L10n, CatalogueFile, ::testing::ValuesIn(kLanguages),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
