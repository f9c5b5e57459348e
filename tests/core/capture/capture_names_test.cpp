/*
 * Checks how names for captures, notes and link shortcuts are made from a time or from typed text.
 * Times come from a ManualClock or an explicit QDateTime, so the expected stamps are fixed. Typed
 * names are cleaned first and fall back to the time stamp when nothing usable is left. The last
 * test covers the step after naming, where uniqueDest picks a free path in a real temporary
 * folder.
 */
#include "core/capture/capture_names.h"
#include "core/capture/capture_series.h"
#include "core/fileserver/file_server_paths.h"
#include "core/util/clock.h"
#include "tests/support/qt_printers.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <QDateTime>
#include <QTimeZone>

#include <ctime>

#include <gtest/gtest.h>

namespace orbvane {
namespace {

// Reads the fields as local time, so the stamps expected below hold in whatever zone the tests
// run.
qint64 localMs(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s)).toMSecsSinceEpoch();
}

TEST(CaptureNames, StampIsLocalTimeWithAnUnpaddedYear)
{
    const ManualClock clock(localMs(2026, 3, 7, 9, 5, 3));
    EXPECT_EQ(captureFileName(clock), QStringLiteral("2026-03-07_09-05-03.jpg"));
    EXPECT_EQ(captureFileName(clock, QStringLiteral("m4a")), QStringLiteral("2026-03-07_09-05-03.m4a"));
    // A three-digit year stays "987", while month, day and time are padded to two digits.
    EXPECT_EQ(captureStamp(QDateTime(QDate(987, 12, 31), QTime(23, 59, 59))), QStringLiteral("987-12-31_23-59-59"));
}

TEST(CaptureNames, StampFollowsTheLocalZone)
{
    // A fixed instant in UTC: 09:05:03 there is 18:05:03 in Tokyo, nine hours ahead.
    const qint64 utcNine = QDateTime(QDate(2026, 3, 7), QTime(9, 5, 3), Qt::UTC).toMSecsSinceEpoch();
    {
        test::ScopedEnv zone;
        zone.set("TZ", "Asia/Tokyo");
        // Makes the C library read TZ again; changing the variable alone may leave the old zone in
        // use.
        tzset();
        EXPECT_EQ(captureFileName(ManualClock(utcNine), QStringLiteral("txt")),
                  QStringLiteral("2026-03-07_18-05-03.txt"));
    }
    // Runs after the inner scope has ended and zone is gone, so that later tests do not keep the
    // Tokyo setting.
    tzset();
}

TEST(CaptureNames, SeriesCountsFromOneWithAtLeastTwoDigits)
{
    CaptureSeries series(QDateTime(QDate(2026, 3, 7), QTime(9, 5, 3)));
    QStringList names;
    // Goes to 101 names to cross from two digits to three: index 98 is "_99" and index 99 is
    // "_100". An empty extension gives jpg, and the last name shows that the extension can change
    // within a series.
    for (int i = 0; i < 101; ++i)
        names.append(series.nextName(i == 100 ? QStringLiteral("mp4") : QString()));
    EXPECT_EQ(names.first(), QStringLiteral("2026-03-07_09-05-03_01.jpg"));
    EXPECT_EQ(names[98], QStringLiteral("2026-03-07_09-05-03_99.jpg"));
    EXPECT_EQ(names[99], QStringLiteral("2026-03-07_09-05-03_100.jpg"));
    EXPECT_EQ(names[100], QStringLiteral("2026-03-07_09-05-03_101.mp4"));
}

TEST(CaptureNames, TypedLinksGetHttpsUnlessTheyNameAScheme)
{
    // Blanks are trimmed before the scheme is looked for, and an existing scheme is kept even when
    // it is not https. Empty input gives the bare prefix.
    const std::pair<const char*, const char*> cases[] = {
        {"  example.org/x  ", "https://example.org/x"},
        {"ftp://files.example.org/a", "ftp://files.example.org/a"},
        {"http://example.org", "http://example.org"},
        {"", "https://"},
    };
    for (const auto& [typed, expected] : cases)
        EXPECT_EQ(normalizeWebUrl(QString::fromUtf8(typed)), QString::fromUtf8(expected)) << typed;
}

TEST(CaptureNames, ElapsedShowsUncappedMinutes)
{
    // Minutes are not carried into hours: 125 * 60 + 3 = 7503 seconds shows as "125:03". A
    // negative span is shown as zero.
    const std::pair<qint64, const char*> cases[] = {
        {0, "00:00"}, {59, "00:59"}, {60, "01:00"}, {3599, "59:59"}, {125 * 60 + 3, "125:03"}, {-4, "00:00"}};
    for (const auto& [seconds, expected] : cases)
        EXPECT_EQ(formatElapsed(seconds), QString::fromUtf8(expected)) << seconds;
}

TEST(CaptureNames, TextNoteNames)
{
    const ManualClock clock(localMs(2026, 3, 7, 9, 5, 3));
    const std::pair<const char*, const char*> cases[] = {
        {"report", "report.txt"},
        {"a/b", "a_b.txt"},
        {"a\\b.md", "a_b.md"},
        {"notes.md", "notes.md"},
        {"  spaced  ", "spaced.txt"},
        {"", "2026-03-07_09-05-03.txt"},
        {"   ", "2026-03-07_09-05-03.txt"},
        {".", "2026-03-07_09-05-03.txt"},
        {"..", "2026-03-07_09-05-03.txt"},
        // "../x" is flattened, never a path out of the folder.
        {"../x", ".._x"},
        // Nothing may make the name read as another: "invoice\u202Efdp.exe"
        // shows as "invoiceexe.pdf".
        {"invoice\u202Efdp.exe", "invoicefdp.exe"},
        {"a\u202Ab\u202Bc\u202Cd\u202De", "abcde.txt"},
        {"\u2066x\u2067y\u2068z\u2069", "xyz.txt"},
        {"bell\x07\x1f\x7f\u0085.md", "bell.md"},
        {"\u202E", "2026-03-07_09-05-03.txt"},
    };
    for (const auto& [typed, expected] : cases)
        EXPECT_EQ(textNoteFileName(QString::fromUtf8(typed), clock), QString::fromUtf8(expected)) << typed;
}

TEST(CaptureNames, ShortcutNamesAndContent)
{
    const ManualClock clock(localMs(2026, 3, 7, 9, 5, 3));
    // The name is the host in lower case, without port or path; a link without a host gets the
    // time stamp. The colons of an IPv6 address each become "_", so "2001:db8::1" gives
    // "2001_db8__1".
    const std::pair<const char*, const char*> cases[] = {
        {"https://example.org/page?q=1", "example.org.url"}, {"https://WWW.Example.org", "www.example.org.url"},
        {"file:///etc/hosts", "2026-03-07_09-05-03.url"},    {"not a url at all", "2026-03-07_09-05-03.url"},
        {"http://[2001:db8::1]:8080/x", "2001_db8__1.url"},
    };
    for (const auto& [url, expected] : cases)
        EXPECT_EQ(urlShortcutName(QString::fromUtf8(url), clock), QString::fromUtf8(expected)) << url;
    EXPECT_EQ(urlShortcutContent(QStringLiteral("https://example.org")),
              QStringLiteral("[InternetShortcut]\r\nURL=https://example.org\r\n"));
    // A line break would add keys of its own ("IconFile=\\host\share\icon.ico"):
    // only what the clipboard takes for a link becomes a shortcut.
    for (const char* url : {"https://example.org/\r\nIconFile=\\\\host\\share\\icon.ico", "https://example.org/\nx",
                            "https://example.org/\rx", "ftp://example.org/", "file:///etc/hosts", "https://",
                            "https://example.org/\u202Ex", "javascript:alert(1)"})
        EXPECT_EQ(urlShortcutContent(QString::fromUtf8(url)), std::nullopt) << url;
}

TEST(CaptureNames, UniqueDestinationNumbersBeforeTheLastDot)
{
    // The names are taken by real files, since uniqueDest looks at what the folder holds.
    test::TempDir dir;
    dir.write(QStringLiteral(".hidden"), "x");
    dir.write(QStringLiteral("a.b.c"), "x");
    dir.write(QStringLiteral("example.org.url"), "x");
    // A leading dot does not start an extension, so the number goes at the end and not before
    // ".hidden".
    EXPECT_EQ(fileserver::uniqueDest(dir.path(), QStringLiteral(".hidden")),
              dir.filePath(QStringLiteral(".hidden (2)")));
    // Only the last dot separates the extension: the number goes between "a.b" and ".c".
    EXPECT_EQ(fileserver::uniqueDest(dir.path(), QStringLiteral("a.b.c")), dir.filePath(QStringLiteral("a.b (2).c")));
    EXPECT_EQ(fileserver::uniqueDest(dir.path(), QStringLiteral("example.org.url")),
              dir.filePath(QStringLiteral("example.org (2).url")));
    EXPECT_EQ(fileserver::uniqueDest(dir.path(), QStringLiteral("free")), dir.filePath(QStringLiteral("free")));
}

} // namespace
} // namespace orbvane
