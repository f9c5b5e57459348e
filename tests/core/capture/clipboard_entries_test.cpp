/*
 * Follows clipboard contents on their way to files: they are read into entries, named, written to
 * a folder, and several saves are run in turn. Files win over text, and HTML that carries a
 * clipboard header wins over the plain text beside it. A fake clipboard and a clock set by hand
 * stand in for the system, so each name built from the time is known beforehand. The queue tests
 * start their tasks together and await them out of order, to show that the order of calls alone
 * decides the order of work.
 */
#include "core/capture/capture_names.h"
#include "core/capture/clipboard_access.h"
#include "core/capture/clipboard_entries.h"
#include "core/capture/clipboard_names.h"
#include "core/capture/clipboard_paste_queue.h"
#include "core/util/clock.h"
#include "tests/support/hostile_files.h"
#include "tests/support/qt_printers.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#include <QBuffer>
#include <QCoroTimer>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace orbvane {
namespace {

// Hands out whatever a test puts in its fields and records the last list of paths set on it.
// Fields left alone stay empty, which is how a test says that a format is not on offer.
class FakeClipboard : public ClipboardAccess {
public:
    QStringList files;
    QByteArray image;
    QString htmlText;
    QString plain;
    QStringList written;
    // Makes setFilePaths throw before it records anything, so written keeps its earlier value.
    bool failWrites = false;

    QStringList filePaths() const override { return files; }
    QByteArray imageBytes() const override { return image; }
    QString html() const override { return htmlText; }
    QString text() const override { return plain; }
    void setFilePaths(const QStringList& paths) override
    {
        if (failWrites)
            throw std::runtime_error("no clipboard");
        written = paths;
    }
};

// A real, decodable PNG, encoded in memory, so that the re-encoding path has something to decode.
QByteArray pngBytes()
{
    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Goes by the content and not by a file name, so a wrong extension cannot hide a wrong encoding.
// Qt reports JPEG data as "jpeg", while the files are named ".jpg".
QByteArray formatOf(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader::imageFormat(&buffer);
}

class ClipboardEntriesTest : public ::testing::Test {
protected:
    // Built from a local date and time, so the stamp reads 2026-03-07_09-05-03 whatever time zone
    // the tests run in.
    ManualClock clock{QDateTime(QDate(2026, 3, 7), QTime(9, 5, 3)).toMSecsSinceEpoch()};
    FakeClipboard clipboard;
    test::TempDir dir;
    // Counts the calls of buildArchive, so a test can tell that no archive was even attempted.
    int archives = 0;

    // Reads the fake clipboard to the end and returns the entries. The options are a local that
    // the task may use while it runs, which holds because runTask returns only when the task is
    // done.
    QList<ClipboardEntry> read(const QString& imageFormat = QStringLiteral("jpg"),
                               const QString& textFormat = QStringLiteral("txt"))
    {
        ClipboardReadOptions options{
            .imageFormat = imageFormat,
            .textFormat = textFormat,
            .buildArchive = [this](QString html, std::optional<QString> source) -> QCoro::Task<QByteArray> {
                ++archives;
                // Puts both arguments into the bytes, split by "|", so a test sees exactly which
                // HTML and which source address arrived. A missing address would show as "-".
                co_return (html + QLatin1Char('|') + source.value_or(QStringLiteral("-"))).toUtf8();
            }};
        return test::runTask(readClipboardEntries(clipboard, clock, options));
    }
};

TEST_F(ClipboardEntriesTest, FilesWinAndFoldersAreDropped)
{
    const QString a = dir.write(QStringLiteral("a.txt"), "a");
    const QString b = dir.write(QStringLiteral("b.pdf"), "b");
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    // Four paths go in: a file, a folder, a file and a path that does not exist. Only the two
    // files come out, in their clipboard order, and the text set below is not read.
    clipboard.files = {a, dir.filePath(QStringLiteral("folder")), b, dir.filePath(QStringLiteral("gone"))};
    clipboard.plain = QStringLiteral("ignored");
    EXPECT_EQ(read(), (QList<ClipboardEntry>{{.sourcePath = a}, {.sourcePath = b}}));

    // Only a folder: on to the text.
    clipboard.files = {dir.filePath(QStringLiteral("folder"))};
    // A list that holds no usable file counts as no files at all, so the text still set from above
    // becomes the entry.
    const QList<ClipboardEntry> text = read();
    ASSERT_EQ(text.size(), 1);
    EXPECT_EQ(text.first().fileName, QStringLiteral("2026-03-07_09-05-03.txt"));
}

TEST_F(ClipboardEntriesTest, ImagesAreReencodedOrKeptRawWhenUndecodable)
{
    struct Case {
        QString format;
        QString name;
        QByteArray codec;
    };
    clipboard.image = pngBytes();
    // The last format is unknown and falls back to JPEG, in the name as well as in the bytes.
    for (const Case& c : {Case{"png", "2026-03-07_09-05-03.png", "png"}, Case{"jpg", "2026-03-07_09-05-03.jpg", "jpeg"},
                          Case{"webp?", "2026-03-07_09-05-03.jpg", "jpeg"}}) {
        const QList<ClipboardEntry> entries = read(c.format);
        ASSERT_EQ(entries.size(), 1) << c.format.toStdString();
        EXPECT_EQ(entries.first().fileName, c.name);
        EXPECT_EQ(formatOf(entries.first().bytes), c.codec) << c.format.toStdString();
    }
    // Starts like a PNG but cannot be decoded. The bytes are then kept as they are and named
    // ".png", although "jpg" was asked for. The length is given because it is data and not text.
    clipboard.image = QByteArray("\x89PNG not really", 15);
    const QList<ClipboardEntry> raw = read(QStringLiteral("jpg"));
    ASSERT_EQ(raw.size(), 1);
    EXPECT_EQ(raw.first().fileName, QStringLiteral("2026-03-07_09-05-03.png"));
    EXPECT_EQ(raw.first().bytes, clipboard.image);
}

// An SVG offered as an image is kept as the drawing it is: drawing a few
// KB of nested <use> elements to re-encode them took half a minute of the
// window's thread.
TEST_F(ClipboardEntriesTest, AnSvgOfferedAsAnImageIsKeptUndrawn)
{
    // Both drawings come back byte for byte under ".svg" although "png" was asked for, so the
    // outcome does not hang on how much there would be to draw.
    for (const QByteArray& svg : {test::svgUseFanOut(7, 10), test::svgUseFanOut(1, 2)}) {
        clipboard.image = svg;
        const QList<ClipboardEntry> entries = read(QStringLiteral("png"));
        ASSERT_EQ(entries.size(), 1);
        EXPECT_EQ(entries.first().fileName, QStringLiteral("2026-03-07_09-05-03.svg"));
        EXPECT_EQ(entries.first().bytes, svg);
    }
}

TEST_F(ClipboardEntriesTest, TextBecomesAShortcutOrANote)
{
    struct Case {
        const char* text;
        const char* format;
        const char* name;
        const char* bytes;
    };
    const Case cases[] = {
        {"https://www.example.org/a?b=1", "txt", "2026-03-07_09-05-03 - example.org.url",
         "[InternetShortcut]\r\nURL=https://www.example.org/a?b=1\r\n"},
        {"  http://example.org  ", "md", "2026-03-07_09-05-03 - example.org.url",
         "[InternetShortcut]\r\nURL=http://example.org\r\n"},
        {"https://example.org/a b", "txt", "2026-03-07_09-05-03.txt", "https://example.org/a b"},
        {"https://example.org/\nsecond line", "md", "2026-03-07_09-05-03.md", "https://example.org/\nsecond line"},
        {"ftp://example.org", "txt", "2026-03-07_09-05-03.txt", "ftp://example.org"},
        {"  # Heading \n", "md", "2026-03-07_09-05-03.md", "# Heading"},
    };
    for (const Case& c : cases) {
        clipboard.plain = QString::fromUtf8(c.text);
        const QList<ClipboardEntry> entries = read(QStringLiteral("jpg"), QString::fromUtf8(c.format));
        ASSERT_EQ(entries.size(), 1) << c.text;
        EXPECT_EQ(entries.first().fileName, QString::fromUtf8(c.name)) << c.text;
        EXPECT_EQ(entries.first().bytes, QByteArray(c.bytes)) << c.text;
    }
    // Trimming leaves nothing here, so there is no entry, rather than an empty note.
    clipboard.plain = QStringLiteral("   ");
    EXPECT_TRUE(read().isEmpty());
}

TEST_F(ClipboardEntriesTest, OnlyCfHtmlBecomesAnArchive)
{
    // HTML without the clipboard header is passed over in favour of the plain text, and the
    // archive builder is not called.
    clipboard.htmlText = QStringLiteral("<html><title>Plain</title></html>");
    clipboard.plain = QStringLiteral("Plain text of the page");
    const QList<ClipboardEntry> plain = read();
    ASSERT_EQ(plain.size(), 1);
    EXPECT_EQ(plain.first().fileName, QStringLiteral("2026-03-07_09-05-03.txt"));
    EXPECT_EQ(archives, 0);

    clipboard.htmlText = QStringLiteral(
        "Version:0.9\r\nSourceURL:https://example.org/p\r\n<html><title>A &amp; B: news</title><p>x</p></html>");
    // The title is decoded to "A & B: news", and the colon, not wanted in a file name, gives way
    // to a space that merges with the next. The bytes show that the header was cut off before the
    // builder ran and that its SourceURL was passed along.
    const QList<ClipboardEntry> archive = read();
    ASSERT_EQ(archive.size(), 1);
    EXPECT_EQ(archive.first().fileName, QStringLiteral("2026-03-07_09-05-03 - A & B news.mht"));
    EXPECT_EQ(archive.first().bytes,
              QByteArray("<html><title>A &amp; B: news</title><p>x</p></html>|https://example.org/p"));
}

TEST(ClipboardNames, SanitizeTitlesAndLinks)
{
    // The length limit is 120 characters, and trimming comes after the cut: 119 letters and " bcd"
    // make 123, the cut leaves 119 letters and a space, and the space goes. Forbidden characters
    // turn into spaces, and runs of spaces shrink to one. A name with nothing left is nullopt, so
    // a caller can tell it from a usable one.
    const std::pair<QString, std::optional<QString>> cases[] = {
        {QStringLiteral("  a\r\n\tb  "), QStringLiteral("a b")},
        {QStringLiteral("x/y\\z:*?\"<>|w"), QStringLiteral("x y z w")},
        {QStringLiteral("..."), std::nullopt},
        {QStringLiteral("Title..."), QStringLiteral("Title")},
        {QStringLiteral("   "), std::nullopt},
        {QString(119, QLatin1Char('a')) + QStringLiteral(" bcd"), QString(119, QLatin1Char('a'))},
        {QString(130, QLatin1Char('z')), QString(120, QLatin1Char('z'))},
        // A title that would show its end reversed ("Invoice fdp.exe.mht"
        // reading as "Invoice thm.exe.pdf") keeps its order.
        {QStringLiteral("Invoice \u202Efdp.exe"), QStringLiteral("Invoice fdp.exe")},
        {QStringLiteral("\u2067a\u2069 \u202Bb\u202C\u0007"), QStringLiteral("a b")},
        {QStringLiteral("\u202A\u202B\u202C\u202D\u202E\u2066\u2067\u2068\u2069"), std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(sanitizeCaptureName(text), expected) << text.toStdString();

    // Tags go before entities are decoded. The other way round, "&lt;news&gt;" would become a tag
    // and the word would be lost; here only its brackets are dropped, as characters unfit for a
    // name.
    EXPECT_EQ(titleFromHtml(QStringLiteral("<TITLE>\n  <b>Big</b> &lt;news&gt;\n</TITLE><h1>h</h1>")),
              QStringLiteral("Big news"));
    // A title that sanitizes to nothing does not count, so the heading is used, with its
    // non-breaking space turned into a plain one.
    EXPECT_EQ(titleFromHtml(QStringLiteral("<title> ... </title><h1 class=x>Head&nbsp;line</h1>")),
              QStringLiteral("Head line"));
    EXPECT_EQ(titleFromHtml(QStringLiteral("<p>none</p>")), std::nullopt);

    EXPECT_TRUE(looksLikeWebUrl(QStringLiteral("https://example.org")));
    EXPECT_FALSE(looksLikeWebUrl(QStringLiteral("https://")));
    EXPECT_FALSE(looksLikeWebUrl(QStringLiteral("www.example.org")));
    EXPECT_FALSE(looksLikeWebUrl(QStringLiteral("mailto:a@example.org")));
    // One line only: a line break would add keys to the shortcut file.
    for (const char* text : {"https://example.org/\r\nIconFile=\\\\host\\share\\icon.ico", "https://example.org/\rx",
                             "https://example.org/\tx", "https://example.org/\u2028x", "https://example.org/\x0bx"})
        EXPECT_FALSE(looksLikeWebUrl(QString::fromUtf8(text))) << text;
}

TEST_F(ClipboardEntriesTest, SavingIntoNotesTakesFreeNamesAndSkipsFailures)
{
    test::TempDir root;
    root.write(QStringLiteral("#notes/2026-03-07_09-05-03.png"), "earlier");
    clipboard.image = QByteArray("undecodable");
    ClipboardReadOptions options;
    // The stamp's own name is taken by the earlier file, so the new one gets " (2)" and the
    // earlier one is not overwritten.
    EXPECT_EQ(test::runTask(saveClipboardToNotes(clipboard, clock, root.path(), options)), 1);
    EXPECT_EQ(root.read(QStringLiteral("#notes/2026-03-07_09-05-03 (2).png")), "undecodable");
    // An empty root means there is nowhere to save, which answers 0 and not an error.
    EXPECT_EQ(test::runTask(saveClipboardToNotes(clipboard, clock, QString(), options)), 0);

    const QString file = dir.write(QStringLiteral("doc.txt"), "doc");
    const QList<ClipboardEntry> entries{{.sourcePath = file},
                                        {.sourcePath = dir.filePath(QStringLiteral("vanished"))},
                                        {.fileName = QStringLiteral(".."), .bytes = "x"},
                                        {.fileName = QStringLiteral("../escape.txt"), .bytes = "y"}};
    // The vanished file and the name ".." are skipped without stopping the rest. "../escape.txt"
    // is cut down to its last part and lands inside the root, which makes two files written.
    EXPECT_EQ(writeClipboardEntries(entries, root.path()), 2);
    EXPECT_EQ(root.read(QStringLiteral("doc.txt")), "doc");
    EXPECT_EQ(root.read(QStringLiteral("escape.txt")), "y");
}

TEST_F(ClipboardEntriesTest, ThreeQueuedSavesIntoNotesRunInTurn)
{
    test::TempDir root;
    clipboard.plain = QStringLiteral("note");
    ClipboardPasteQueue queue;
    // The action captures by reference, so the clipboard, the clock and the root must outlive the
    // tasks. They do, as all three are awaited before the test ends.
    const auto save = [&] {
        return queue.run([&]() -> QCoro::Task<int> {
            QCoro::Task<int> saving = saveClipboardToNotes(clipboard, clock, root.path(), ClipboardReadOptions{});
            co_return co_await saving;
        });
    };
    QCoro::Task<int> first = save();
    QCoro::Task<int> second = save();
    QCoro::Task<int> third = save();
    EXPECT_EQ(test::runTask(std::move(third)) + test::runTask(std::move(first)) + test::runTask(std::move(second)), 3);
    // The clock stands still, so all three saves want the same name and must see each other's
    // files to move on to (2) and (3). A space sorts before a dot, which puts the unnumbered name
    // last.
    EXPECT_EQ(QDir(notesFolderOf(root.path())).entryList(QDir::Files, QDir::Name),
              (QStringList{"2026-03-07_09-05-03 (2).txt", "2026-03-07_09-05-03 (3).txt", "2026-03-07_09-05-03.txt"}));
}

TEST(ClipboardCopy, FilesGoOnTheClipboardAndFailuresAreQuiet)
{
    FakeClipboard clipboard;
    copyFilesToClipboard(clipboard, {});
    EXPECT_TRUE(clipboard.written.isEmpty());
    copyFilesToClipboard(clipboard, {QStringLiteral("/a b/c.txt"), QStringLiteral("/d")});
    EXPECT_EQ(clipboard.written, (QStringList{QStringLiteral("/a b/c.txt"), QStringLiteral("/d")}));
    // From here the clipboard throws, and the copy has to swallow that.
    clipboard.failWrites = true;
    EXPECT_NO_THROW(copyFilesToClipboard(clipboard, {QStringLiteral("/x")}));
}

TEST(ClipboardPasteQueue, PastesRunOneAfterAnotherInCallOrderAndAFailureDoesNotStopTheRest)
{
    ClipboardPasteQueue queue;
    QStringList log;
    const auto paste = [&log](QString name, int result, bool fail) -> ClipboardPasteQueue::Action {
        // The captures live in the closure and not in the coroutine's frame, so the queue has to
        // hold the action until its task has ended.
        return [&log, name, result, fail]() -> QCoro::Task<int> {
            log.append(name + QStringLiteral(" start"));
            QTimer timer;
            timer.setSingleShot(true);
            // The wait gives control back to the event loop in the middle of a paste. Were two
            // pastes to overlap, "2 start" would slip in between "1 start" and "1 end".
            timer.start(std::chrono::milliseconds(20));
            co_await timer;
            log.append(name + QStringLiteral(" end"));
            if (fail)
                throw std::runtime_error("paste failed");
            co_return result;
        };
    };
    QCoro::Task<int> first = queue.run(paste(QStringLiteral("1"), 1, false));
    QCoro::Task<int> second = queue.run(paste(QStringLiteral("2"), 2, true));
    QCoro::Task<int> third = queue.run(paste(QStringLiteral("3"), 3, false));
    // Awaited first although queued last: its result can only come once the other two have
    // finished, the failed one included.
    EXPECT_EQ(test::runTask(std::move(third)), 3);
    EXPECT_EQ(test::runTask(std::move(first)), 1);
    // The exception stays with the task of the paste that threw it and comes out when that task is
    // awaited.
    EXPECT_THROW(test::runTask(std::move(second)), std::runtime_error);
    EXPECT_EQ(log, (QStringList{"1 start", "1 end", "2 start", "2 end", "3 start", "3 end"}));
}

} // namespace
} // namespace orbvane
