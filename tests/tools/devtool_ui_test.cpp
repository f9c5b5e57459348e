/*
 * Runs the devtool's deeplink and ui commands and judges them by what a script can see: exit
 * codes, printed text and written PNG files. Screens are checked in two ways, as pixels through
 * the screenshot command and as JSON through the texts and keys commands. Fixtures and runner
 * scripts are written to a temporary folder first and handed over by path, so a screen gets its
 * data without a real backend. Bad requests are expected to end with exit code 2, and where an
 * output path is checked, no file may be left there.
 */
#include "tests/support/qt_printers.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devtool_runner.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcessEnvironment>

#include <nlohmann/json.hpp>

#include <algorithm>

using orbvane::test::runDevtool;
using orbvane::test::TempDir;

TEST(DevtoolDeeplink, PrintsTheLocationOfAKnownLinkAndNothingForOthers)
{
    struct Case {
        const char* link;
        const char* out;
    };
    // The cases pin how the token is encoded: a raw space becomes %20, and %2F stays %2F without
    // being encoded twice. A missing token gives an empty parameter, and a link with no location
    // prints nothing yet still exits with 0.
    for (const Case& c : {
             Case{"orbvane://confirm-email?token=a b", "/confirm-login?token=a%20b\n"},
             Case{"orbvane://reset?token=x%2Fy", "/reset-password?token=x%2Fy\n"},
             Case{"https://halvora.example/confirm-contact", "/confirm-contact?token=\n"},
             Case{"orbvane://settings", ""},
         }) {
        SCOPED_TRACE(c.link);
        const auto result = runDevtool({"deeplink", QString::fromUtf8(c.link)});
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        EXPECT_EQ(result.out, QString::fromUtf8(c.out));
    }
    // A missing link is a usage error, unlike a link that is merely unknown.
    EXPECT_EQ(runDevtool({"deeplink"}).exitCode, 2);
}

namespace {

// Averages HSL lightness, from 0 for black to 1 for white, over every eighth pixel in both
// directions. A 1200 by 800 image gives 150 * 100 = 15000 samples. An image that failed to load
// has no pixels, so the result is 0/0, a NaN, and fails both the greater-than and the less-than
// check.
double meanLightness(const QImage& image)
{
    double sum = 0;
    int count = 0;
    for (int y = 0; y < image.height(); y += 8) {
        for (int x = 0; x < image.width(); x += 8) {
            sum += image.pixelColor(x, y).lightnessF();
            ++count;
        }
    }
    return sum / count;
}

} // namespace

TEST(DevtoolUi, WritesTheFrameOfARouteAtTheSizeAsked)
{
    TempDir dir;
    const QString light = dir.filePath(QStringLiteral("light.png"));
    const QString dark = dir.filePath(QStringLiteral("dark.png"));
    auto result =
        runDevtool({"ui", "screenshot", "--route", "/", "--width", "1200", "--height", "800", "--out", light});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    // The picture goes to the file only, so stdout stays empty.
    EXPECT_EQ(result.out, "");
    // The second run changes route, size, theme and language at once; Arabic also has the page
    // laid out from right to left.
    result = runDevtool({"ui", "screenshot", "--route", "/servers/edit/x", "--width", "400", "--height", "700",
                         "--dark", "--lang", "ar", "--out", dark});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();

    const QImage lightImage(light);
    const QImage darkImage(dark);
    EXPECT_EQ(lightImage.size(), QSize(1200, 800));
    EXPECT_EQ(darkImage.size(), QSize(400, 700));
    // The limits lie well apart, at 0.7 and 0.3, so text and icons can change without failing the
    // test, while a theme that was not applied would.
    EXPECT_GT(meanLightness(lightImage), 0.7);
    EXPECT_LT(meanLightness(darkImage), 0.3);
}

// The page's app (its default shared folder, the file manager's send-to
// entries) lives in the command's temporary home: the user's home is left
// as it was, whatever the XDG folders say.
TEST(DevtoolUi, LeavesNothingInTheUsersHome)
{
    TempDir home;
    TempDir out;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    // With these variables unset, the XDG defaults fall back to folders under HOME, such as
    // .local/share. A stray write would then land in the temporary home, where the checks below
    // can see it.
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        env.remove(QString::fromLatin1(name));
    const auto result = runDevtool({"ui", "screenshot", "--route", "/folder-browser", "--width", "400", "--height",
                                    "800", "--out", out.filePath(QStringLiteral("page.png"))},
                                   {}, env);
    // Must stop here on failure: a run that ended early would also leave the home empty, and the
    // checks below would pass for the wrong reason.
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("Halvora Connect"))));
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("Documents/Halvora Connect"))));
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral(".local/share"))));
}

TEST(DevtoolUi, RefusesARouteWithoutAPageAndIncompleteOptions)
{
    TempDir dir;
    const QString out = dir.filePath(QStringLiteral("x.png"));
    // In order: a route with no page, a width of zero, a missing height, and a ui subcommand that
    // does not exist.
    for (const QStringList& args :
         {QStringList{"ui", "screenshot", "--route", "/nowhere", "--width", "400", "--height", "700", "--out", out},
          QStringList{"ui", "screenshot", "--route", "/", "--width", "0", "--height", "700", "--out", out},
          QStringList{"ui", "screenshot", "--route", "/", "--width", "400", "--out", out}, QStringList{"ui", "shot"}}) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        EXPECT_EQ(runDevtool(args).exitCode, 2);
    }
    // The first three cases name the same output path, so one look after the loop covers them.
    EXPECT_FALSE(QFile::exists(out));
}

// --- screens with data: fixtures, texts and keys -----------------------------

namespace {

// Returns the full path, ready to be passed as an option. The file object closes on return, which
// flushes the content before a devtool process opens it.
QString writeFile(const TempDir& dir, const char* name, const QByteArray& content)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return path;
}

} // namespace

TEST(DevtoolUiScreens, TextsReadThePlaceholdersTitleAsAHeading)
{
    const auto result = runDevtool({"ui", "texts", "--route", "/settings"});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    const auto items = nlohmann::ordered_json::parse(result.out.toStdString());
    ASSERT_TRUE(items.is_array());
    // Role and text must match on the same item, so a button or a link that also reads "Settings"
    // would not satisfy the check.
    const auto heading = std::find_if(items.begin(), items.end(), [](const auto& item) {
        return item["role"] == "heading" && item["text"] == "Settings";
    });
    EXPECT_NE(heading, items.end()) << result.out.toStdString();
}

// The kit's gallery read as a screen reader reads it: every control it shows
// is named, in both directions.
TEST(DevtoolUiScreens, TextsOfTheKitGalleryNameEveryControl)
{
    for (const char* language : {"en", "ar"}) {
        SCOPED_TRACE(language);
        const auto result = runDevtool({"ui", "texts", "--kit", "--lang", language});
        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
        const auto items = nlohmann::ordered_json::parse(result.out.toStdString());
        // Guards against a gallery that renders almost nothing, where the loop below would find no
        // unnamed control and pass.
        ASSERT_GT(items.size(), 50u);
        int controls = 0;
        for (const auto& item : items) {
            const std::string role = item["role"];
            // Only roles a user can operate or choose are counted; headings and plain text may
            // have no name. Failing items are dumped whole, so the unnamed control can be found.
            if (role == "button" || role == "check box" || role == "radio button" || role == "page tab" ||
                role == "editable text" || role == "list item") {
                ++controls;
                EXPECT_FALSE(item["name"].get<std::string>().empty()) << item.dump();
            }
        }
        // Role strings are compared literally. If they were ever reworded, the loop would match
        // nothing, and this lower limit would reveal it.
        EXPECT_GT(controls, 20);
    }
}

TEST(DevtoolUiScreens, ScreenshotTakesAFixtureAndRefusesAnUnknownSection)
{
    TempDir dir;
    // Two adjacent raw strings form one JSON text: the server link is merely split before its "?"
    // to keep the lines short. The fixture supplies one server and a connected status.
    const QString good = writeFile(dir, "f.json",
                                   R"({"servers": ["vless://b831381d-6324-4d53-ad4f-8cda48b30811@vl.example.com:443)"
                                   R"(?encryption=none&security=tls#A"], "vpnStatus": "connected"})");
    const QString bad = writeFile(dir, "bad.json", R"({"nope": 1})");
    const QString out = dir.filePath(QStringLiteral("a.png"));
    auto result = runDevtool(
        {"ui", "screenshot", "--route", "/", "--fixture", good, "--width", "1200", "--height", "800", "--out", out});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(QImage(out).size(), QSize(1200, 800));

    // The refused run gets its own output path, since the file from the good run already exists
    // and would hide a wrongly written one.
    const QString refused = dir.filePath(QStringLiteral("b.png"));
    result = runDevtool(
        {"ui", "screenshot", "--route", "/", "--fixture", bad, "--width", "1200", "--height", "800", "--out", refused});
    EXPECT_EQ(result.exitCode, 2);
    // The message must name the offending section, so that a typo in a fixture can be found from
    // stderr alone.
    EXPECT_TRUE(result.err.contains(QStringLiteral("unknown fixture section \"nope\""))) << result.err.toStdString();
    EXPECT_FALSE(QFile::exists(refused));
}

TEST(DevtoolUiScreens, ScreenshotDrawsAtTheScaleAsked)
{
    TempDir dir;
    const QString out = dir.filePath(QStringLiteral("s.png"));
    const auto result = runDevtool({"ui", "screenshot", "--route", "/settings", "--width", "400", "--height", "300",
                                    "--scale", "2", "--out", out});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    // Width and height are in logical pixels and the scale multiplies them: 400 * 2 = 800 and 300
    // * 2 = 600.
    EXPECT_EQ(QImage(out).size(), QSize(800, 600));
}

// A larger desktop font, as the screenshot draws it: the same window size,
// other pixels; a scale out of range is refused.
TEST(DevtoolUiScreens, ScreenshotTakesALargerDesktopFont)
{
    TempDir dir;
    QList<QImage> images;
    for (const char* fontScale : {"1", "1.5"}) {
        // The factor is part of the file name, giving f1.png and f1.5.png, so the second run does
        // not overwrite the first picture.
        const QString out = dir.filePath(QStringLiteral("f%1.png").arg(QString::fromLatin1(fontScale)));
        const auto result = runDevtool({"ui", "screenshot", "--route", "/settings", "--width", "400", "--height", "300",
                                        "--font-scale", fontScale, "--out", out});
        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
        images.append(QImage(out));
        EXPECT_EQ(images.last().size(), QSize(400, 300));
    }
    // The sizes were found equal in the loop, so a difference here comes from the pixels, meaning
    // the font factor reached the drawing.
    EXPECT_NE(images[0], images[1]);
    EXPECT_EQ(runDevtool({"ui", "screenshot", "--route", "/settings", "--font-scale", "9", "--out",
                          dir.filePath(QStringLiteral("x.png"))})
                  .exitCode,
              2);
}

TEST(DevtoolUiScreens, KeysPrintOneLinePerKey)
{
    const auto result = runDevtool({"ui", "keys", "--route", "/", "Tab", "Tab", "Return"});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    const QStringList lines = result.out.trimmed().split(u'\n');
    // Asserted before the loop, because keys.at(i) below is indexed by the number of output lines
    // and must not run past its three entries.
    ASSERT_EQ(lines.size(), 3) << result.out.toStdString();
    const QStringList keys{"Tab", "Tab", "Return"};
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto line = nlohmann::ordered_json::parse(lines.at(i).toStdString());
        // Repeated keys are not merged: both Tab presses get a line of their own, in the order
        // given. The location is still "/" after Return, so these presses do not navigate away.
        EXPECT_EQ(line["key"], keys.at(i).toStdString());
        EXPECT_EQ(line["location"], "/");
        EXPECT_TRUE(line["focused"].is_string());
    }
    // An unknown key name and an empty key list are both usage errors.
    EXPECT_EQ(runDevtool({"ui", "keys", "--route", "/", "NoSuchKey"}).exitCode, 2);
    EXPECT_EQ(runDevtool({"ui", "keys", "--route", "/"}).exitCode, 2);
}

TEST(DevtoolUiScreens, FakeRunnerAnswersAndItsCallsAreWritten)
{
    TempDir dir;
    // The status answer arrives only after 100 ms, so the command has to cope with a runner that
    // does not reply at once.
    const QString script = writeFile(dir, "runner.json", R"({"getStatus": {"value": "connected", "delayMs": 100}})");
    const QString calls = dir.filePath(QStringLiteral("calls.jsonl"));
    auto result = runDevtool({"ui", "texts", "--route", "/settings", "--fake-runner", script, "--calls", calls});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    QFile file(calls);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The calls file holds one JSON object per line. Trimming drops the final newline, which would
    // otherwise leave an empty last piece that cannot be parsed.
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    ASSERT_FALSE(lines.isEmpty());
    // Other calls may come before or after getStatus, so the loop only records whether it was seen
    // and does not fix its position.
    bool askedStatus = false;
    for (const QByteArray& line : lines) {
        const auto call = nlohmann::ordered_json::parse(line.toStdString());
        EXPECT_TRUE(call.contains("method") && call.contains("args")) << line.toStdString();
        askedStatus = askedStatus || call["method"] == "getStatus";
    }
    EXPECT_TRUE(askedStatus);
}

TEST(DevtoolUiScreens, OpenNamesWhatTheScreenOpens)
{
    // An unknown name is answered with the list of valid ones. The whole list is compared, order
    // included, so adding something that opens on the settings page means updating this text.
    const auto result = runDevtool({"ui", "texts", "--route", "/settings", "--open", "sheet"});
    EXPECT_EQ(result.exitCode, 2);
    // The page's own names, then the QR scanner, which opens over any page.
    EXPECT_TRUE(result.err.contains(QStringLiteral(
        "nothing named \"sheet\" (it opens: theme, buttons-place, ad-block, language, camera, about, qr-scan)")))
        << result.err.toStdString();

    // No camera here: the scanner says so.
    const auto scanner =
        runDevtool({"--keychain", "memory", "ui", "texts", "--route", "/servers", "--open", "qr-scan"});
    // A missing camera is a state the scanner shows on screen, not a failure of the command, so
    // the exit code stays 0.
    EXPECT_EQ(scanner.exitCode, 0) << scanner.err.toStdString();
    EXPECT_TRUE(scanner.out.contains(QStringLiteral("Camera unavailable: noCamera")));
}

// --open-browse with a folder ("fixture": the fixture's own) serves it on
// 127.0.0.1 for the run, and "gallery:NAME" opens the gallery of that
// remote browser on the file, ready once the screen is read.
TEST(DevtoolUiScreens, GalleryOpensOverTheFixtureFolderServedForTheRun)
{
    TempDir dir;
    // The folder section maps file names to their contents. Two files are the minimum for telling
    // the first position from the last.
    const QString fixture =
        writeFile(dir, "f.json", R"({"folder": {"Notes.txt": "Ferry at 07:40", "Plan.txt": "Day one: the lakes"}})");
    const auto result = runDevtool({"--keychain", "memory", "ui", "texts", "--route", "/webdav-client", "--fixture",
                                    fixture, "--open-browse", "fixture", "--open", "gallery:Notes.txt"});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    const auto items = nlohmann::json::parse(result.out.toStdString());
    // Looks for an exact accessible name among the items, whatever their role.
    const auto named = [&items](const std::string& name) {
        return std::any_of(items.begin(), items.end(), [&name](const auto& item) { return item["name"] == name; });
    };
    EXPECT_TRUE(named("Notes.txt")) << result.out.toStdString();
    // Notes.txt is the first of the two files, so the counter reads 1/2 and there is a next file
    // but no previous one.
    EXPECT_TRUE(named("1/2"));
    EXPECT_TRUE(named("Next file"));
    EXPECT_FALSE(named("Previous file")) << "no arrow before the first file";

    // The path points into the temporary folder but was never created, so it is neither an address
    // nor a folder, and the command stops with a usage error.
    const auto missing = runDevtool({"--keychain", "memory", "ui", "texts", "--route", "/webdav-client",
                                     "--open-browse", dir.filePath(QStringLiteral("none")), "--open", "gallery:a.txt"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("neither an http(s) address nor a folder")))
        << missing.err.toStdString();
}
