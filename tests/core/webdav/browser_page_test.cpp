/*
 * Renders the browser's file page for hand-built requests and looks for exact fragments in the
 * bytes that come back: title, language, script constants and the read-only style. Cases differ in
 * language, headers and the read-only flag, and share no state. The text maps and the device list
 * address are also checked directly, without a page around them. The last test compares whole
 * pages with stored files, so it also catches a change that no fragment check looks at.
 */
#include "core/http/http_request.h"
#include "core/webdav/browser_page.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QFile>
#include <QRegularExpression>

namespace orbvane {
namespace {

HttpRequest requestWith(const QList<QPair<QByteArray, QByteArray>>& headers)
{
    HttpRequest request;
    request.method = "GET";
    request.target = "/";
    for (const auto& [name, value] : headers)
        request.headers.add(name, value);
    return request;
}

// Russian is the fallback: "de" and an empty language give the same title and lang attribute as
// "ru".
TEST(BrowserPage, LanguageIsEnglishOnlyForEnglish)
{
    const struct {
        const char* lang;
        const char* title;
        const char* htmlLang;
    } cases[] = {
        {"en", "<title>Halvora Connect — device files</title>", R"(<html lang="en">)"},
        {"ru", "<title>Halvora Connect — файлы устройства</title>", R"(<html lang="ru">)"},
        {"de", "<title>Halvora Connect — файлы устройства</title>", R"(<html lang="ru">)"},
        {"", "<title>Halvora Connect — файлы устройства</title>", R"(<html lang="ru">)"},
    };
    for (const auto& c : cases) {
        const auto page = QString::fromUtf8(BrowserPage::render(c.lang, requestWith({}), false));
        EXPECT_TRUE(page.contains(QString::fromUtf8(c.title))) << c.lang;
        EXPECT_TRUE(page.contains(QString::fromUtf8(c.htmlLang))) << c.lang;
        // Both spellings mark places to be filled in; one left in the page means that a
        // placeholder got no value.
        EXPECT_FALSE(page.contains("{{")) << c.lang;
        EXPECT_FALSE(page.contains("__ORBVANE_")) << c.lang;
    }
}

TEST(BrowserPage, TextMapsShareTheirKeys)
{
    const auto& ru = BrowserPage::texts("ru");
    const auto& en = BrowserPage::texts("en");
    // Must stop the test on a mismatch: the loop below tests only the Russian iterator for its
    // end, so a shorter English map would be read past its end.
    ASSERT_EQ(ru.size(), en.size());
    // Walking both maps in step asks for the same keys in the same order, not just the same set.
    for (auto it = ru.begin(), other = en.begin(); it != ru.end(); ++it, ++other)
        EXPECT_EQ(it.key(), other.key());
    EXPECT_EQ(ru["moreN"], "Ещё %s…");
    EXPECT_EQ(ru["confirmDelete"], "Удалить «%s»?");
    EXPECT_EQ(en["confirmDelete"], "Delete \"%s\"?");
    EXPECT_EQ(ru["dropInto"], "Отпустите файлы — загрузка в ");
    EXPECT_EQ(ru["units"], (nlohmann::ordered_json{"Б", "КБ", "МБ", "ГБ"}));
}

TEST(BrowserPage, TokensCarryTheRequestSafely)
{
    const QByteArray auth = "Basic dXNlcjpwYXNz";
    const auto normal = BrowserPage::render("en", requestWith({{"authorization", auth}}), false);
    EXPECT_TRUE(normal.contains("const AUTH=\"" + auth + "\";"));
    // The flag is pasted into a comparison: "" === "1" is false in the script, and a read-only
    // page gets "1" === "1", which is true.
    EXPECT_TRUE(normal.contains("const RO=\"\"===\"1\";"));
    EXPECT_FALSE(normal.contains("#uplabel,#mkdir"));

    const auto share =
        BrowserPage::render("en", requestWith({{"authorization", auth}, {"X-Orbvane-Share", "1"}}), false);
    // With the share header the credentials must be missing from the whole page, not only from the
    // AUTH constant, which stays as an empty string.
    EXPECT_FALSE(share.contains(auth));
    EXPECT_TRUE(share.contains("const AUTH=\"\";"));

    const auto readOnly = BrowserPage::render("en", requestWith({}), true);
    EXPECT_TRUE(readOnly.contains("<style>#uplabel,#mkdir,#del,#mact,#tip,#drop{display:none!important}</style>"));
    EXPECT_TRUE(readOnly.contains("const RO=\"1\"===\"1\";"));

    // A hostile header must not end the script or the string.
    const auto hostile = BrowserPage::render(
        "en", requestWith({{"X-Forwarded-Prefix", R"(/x"</script><script>alert(1)</script>)"}}), false);
    EXPECT_FALSE(hostile.contains("<script>alert(1)"));
    EXPECT_TRUE(
        hostile.contains(R"(const BASE="/x\"\u003c/script\u003e\u003cscript\u003ealert(1)\u003c/script\u003e";)"));
    EXPECT_EQ(hostile.count("<script>"), 1);
}

// A header value holding another token's text stays text: it is never
// expanded (the read-only style or the device list would land inside the
// script's string and end it).
TEST(BrowserPage, HeaderValuesAreNeverExpandedAgain)
{
    const QByteArray tokens[] = {"__ORBVANE_DEVICES__", "__ORBVANE_ROSTYLE__", "__ORBVANE_AUTH__", "{{close}}"};
    for (const auto& token : tokens) {
        const QByteArray prefix = "/relay/" + token + "/dev1/";
        // Read-only mode, a device count and credentials are all given, so the tokens under test
        // have real text to expand to if a value were scanned again.
        const auto page = BrowserPage::render(
            "en",
            requestWith({{"X-Forwarded-Prefix", prefix}, {"X-Fs-Devices", "3"}, {"authorization", "Basic " + token}}),
            true);
        // BASE is the prefix without its closing slash. DEVICES drops the last segment but keeps
        // the slash, so "/relay/T/dev1/" gives "/relay/T/dev1" and "/relay/T/".
        EXPECT_TRUE(page.contains("const BASE=\"/relay/" + token + "/dev1\";")) << token.toStdString();
        EXPECT_TRUE(page.contains("const DEVICES=\"/relay/" + token + "/\";")) << token.toStdString();
        EXPECT_TRUE(page.contains("const AUTH=\"Basic " + token + "\";")) << token.toStdString();
        // A second copy of the style would mean that the token inside a header value had been
        // expanded too.
        EXPECT_EQ(page.count("<style>#uplabel"), 1) << token.toStdString();
        EXPECT_TRUE(page.contains("const RO=\"1\"===\"1\";")) << token.toStdString();
    }
}

// An address needs a count above one and a prefix with something above the device: "/relay/dev1"
// gives "/relay/", while "/dev1/" gives nothing. A count that is 1, empty or not a number also
// gives an empty address.
TEST(BrowserPage, DeviceListAddress)
{
    const struct {
        QByteArray devices;
        QString prefix;
        QString address;
    } cases[] = {
        {"3", "/relay/acct/dev1/", "/relay/acct/"},
        {"3", "/relay/dev1", "/relay/"},
        {"1", "/relay/acct/dev1/", ""},
        {"x", "/relay/acct/dev1/", ""},
        {"", "/relay/acct/dev1/", ""},
        {"3", "", ""},
        {"3", "/dev1/", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BrowserPage::devicesAddress(c.devices, c.prefix), c.address)
            << c.devices.toStdString() << " " << c.prefix.toStdString();
    // The same rule through the request headers, to show that render hands both of them on.
    const auto page = BrowserPage::render(
        "en", requestWith({{"X-Fs-Devices", "3"}, {"X-Forwarded-Prefix", "/relay/acct/dev1/"}}), false);
    EXPECT_TRUE(page.contains("const DEVICES=\"/relay/acct/\";"));
    EXPECT_TRUE(page.contains("const BASE=\"/relay/acct/dev1\";"));
}

// The served page, byte for byte, against tests/core/webdav/golden/NAME:
// the markup, style and script live in resource files, and joining them
// must give the page the browser always got. ORBVANE_UPDATE_GOLDEN=1
// rewrites the files instead.
TEST(BrowserPage, PageIsTheGoldenPage)
{
    const struct {
        const char* name;
        const char* lang;
        QList<QPair<QByteArray, QByteArray>> headers;
        bool readOnly;
    } cases[] = {
        {"browser_page_en.html",
         "en",
         {{"authorization", "Basic dXNlcjpwYXNz"}, {"X-Forwarded-Prefix", "/relay/dev1/"}, {"X-Fs-Devices", "2"}},
         false},
        {"browser_page_ru_read_only.html",
         "ru",
         {{"authorization", "Basic dXNlcjpwYXNz"}, {"X-Orbvane-Share", "1"}},
         true},
    };
    for (const auto& c : cases) {
        const QByteArray page = BrowserPage::render(c.lang, requestWith(c.headers), c.readOnly);
        QFile file(QString::fromStdString(orbvane::test::testsDir() + "/core/webdav/golden/") + c.name);
        // Being set is enough, whatever the value, even "0". In this mode nothing is compared, so
        // the rewritten files have to be read through before they are kept.
        if (qEnvironmentVariableIsSet("ORBVANE_UPDATE_GOLDEN")) {
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(page);
            continue;
        }
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.name;
        EXPECT_EQ(file.readAll().toStdString(), page.toStdString()) << c.name;
    }
}

} // namespace
} // namespace orbvane
