// The panels' text rules: trash sizes, the shown retention and auto-off
// choices, the credentialed address, port texts and generated passwords.
#include "features/fileserver/panel_formats.h"

#include <QHash>
#include <QUrl>

#include <gtest/gtest.h>

namespace orbvane::panels {
namespace {

// --- sizes ------------------------------------------------------------------------------

TEST(PanelFormatsTest, TrashSizesStepThroughTheFourUnits)
{
    const struct {
        qint64 bytes;
        const char* text;
    } cases[] = {
        {0, "0"},
        {-5, "0"},
        {1, "1 Б"},
        {1023, "1023 Б"},
        {1024, "1.0 КБ"},
        {1536, "1.5 КБ"},
        {10240, "10 КБ"},
        {1024 * 1024 * 3 / 2, "1.5 МБ"},
        {qint64(1) << 30, "1.0 ГБ"},
        // ГБ is the largest unit, so terabytes stay in it.
        {qint64(5) << 40, "5120 ГБ"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trashSizeText(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
}

// --- shown choices ----------------------------------------------------------------------

TEST(PanelFormatsTest, StoredValuesOutsideTheChoicesShowTheDefault)
{
    for (const int days : kRetentionChoices)
        EXPECT_EQ(shownRetentionDays(days), days);
    for (const int days : {7, -1, 365})
        EXPECT_EQ(shownRetentionDays(days), 3) << days;
    for (const int minutes : kAutoOffChoices)
        EXPECT_EQ(autoOffValue(minutes), minutes);
    for (const int minutes : {45, -15, 1000})
        EXPECT_EQ(autoOffValue(minutes), 0) << minutes;
}

// --- credentialed address ----------------------------------------------------------------

TEST(PanelFormatsTest, CredentialsGoAfterTheFirstSchemeSeparatorEncoded)
{
    const struct {
        const char* url;
        const char* user;
        const char* password;
        const char* expected;
    } cases[] = {
        {"http://192.168.1.5:8080/", "orbvane", "abc", "http://orbvane:abc@192.168.1.5:8080/"},
        {"https://relay.example/fs/t/", "a@b", "p:w@d", "https://a%40b:p%3Aw%40d@relay.example/fs/t/"},
        {"https://h/x://y", "u", "p", "https://u:p@h/x://y"},
        {"https://h/", "u s", "100%/#?", "https://u%20s:100%25%2F%23%3F@h/"},
        {"https://h/", "u", "!*'()-_.~", "https://u:!*'()-_.~@h/"},
        {"no-scheme/path", "u", "p", "no-scheme/path"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(credentialedUrl(QString::fromUtf8(c.url), QString::fromUtf8(c.user), QString::fromUtf8(c.password)),
                  QString::fromUtf8(c.expected))
            << c.url << " " << c.password;
}

TEST(PanelFormatsTest, AnEncodedPasswordStillParsesBack)
{
    const QUrl url(credentialedUrl(QStringLiteral("https://relay.example/fs/t/"), QStringLiteral("me"),
                                   QStringLiteral("a:b@c/d")));
    ASSERT_TRUE(url.isValid());
    EXPECT_EQ(url.host(), QStringLiteral("relay.example"));
    EXPECT_EQ(url.userName(), QStringLiteral("me"));
    EXPECT_EQ(url.password(), QStringLiteral("a:b@c/d"));
}

// --- ports ------------------------------------------------------------------------------

TEST(PanelFormatsTest, OnlyDecimalPortsInRangeCount)
{
    for (const char* text : {"0", "65536", "abc", "", " ", "80.5", "-1", "0x50"})
        EXPECT_FALSE(portFromText(QString::fromUtf8(text))) << text;
    EXPECT_EQ(portFromText(QStringLiteral("1")), 1);
    EXPECT_EQ(portFromText(QStringLiteral(" 8081 ")), 8081);
    EXPECT_EQ(portFromText(QStringLiteral("65535")), 65535);
}

// --- generated passwords ----------------------------------------------------------------

TEST(PanelFormatsTest, GeneratedPasswordsUseTheWholeAlphabetEvenly)
{
    const QString alphabet = QString::fromUtf16(kPasswordAlphabet);
    ASSERT_EQ(alphabet.size(), 56);
    QHash<QChar, int> counts;
    constexpr int kPasswords = 28000;
    for (int i = 0; i < kPasswords; ++i) {
        const QString password = generatePassword();
        ASSERT_EQ(password.size(), 16);
        for (const QChar c : password) {
            ASSERT_TRUE(alphabet.contains(c)) << password.toStdString();
            ++counts[c];
        }
    }
    for (const QChar lookAlike : QStringLiteral("loIO01"))
        EXPECT_EQ(counts.value(lookAlike), 0);
    // 8000 draws expected per character (sigma about 90). A byte taken
    // modulo 56 would favour 32 characters by 9 % and starve 24 by 12 %.
    const int expected = kPasswords * 16 / 56;
    for (const QChar c : alphabet) {
        EXPECT_GT(counts.value(c), expected * 93 / 100) << QString(c).toStdString();
        EXPECT_LT(counts.value(c), expected * 107 / 100) << QString(c).toStdString();
    }
}

} // namespace
} // namespace orbvane::panels
