/*
 * Fills a fixture's folder with sample files made on the spot: photos, PDFs, archives, clips and
 * tones. seedViewerFiles reads a JSON object of relative paths and kinds, checks each path, and
 * calls the writer for its kind. Pictures, documents and archives are made in process, while clips
 * and tones need ffmpeg. Failures are thrown as FormatError and end the seeding, so the file
 * server gets the folder as its root only after each file has been made.
 */
#include "features/viewers/viewer_fixture.h"

#include "core/app/core_services.h"
#include "core/fileserver/file_server_controller.h"
#include "core/media/ffmpeg_locator.h"
#include "core/util/format_error.h"
#include "core/util/path_confinement.h"
#include "core/webdav/zip_archive_writer.h"
#include "features/screens/fixture_scope.h"

#include <QCoroProcess>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>

#include <cmath>

namespace orbvane {
namespace {

using Json = nlohmann::ordered_json;

// Bounds the wait for one ffmpeg run in writeMedia, in milliseconds.
constexpr int kFfmpegLimitMs = 60000;

void writeBytes(const QString& path, const QByteArray& bytes)
{
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write does
    // not leave half a file at the path.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw FormatError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
}

// A landscape at dusk: sky, sun, two ranges of hills and a lake.
QImage landscape(int width, int height)
{
    // Positions are fractions of the size, so the scene keeps its composition at other sizes. At
    // 1600 x 1067 the sun sits at x 1088 with a radius of about 96.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The sky gradient ends at 60% of the height; below that its last colour carries on, mostly
    // behind the hills.
    QLinearGradient sky(0, 0, 0, height * 0.6);
    sky.setColorAt(0, QColor(0x1d, 0x3b, 0x6e));
    sky.setColorAt(0.6, QColor(0xe8, 0x8a, 0x5c));
    sky.setColorAt(1, QColor(0xf6, 0xc9, 0x7f));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xff, 0xe3, 0xa3));
    painter.drawEllipse(QPointF(width * 0.68, height * 0.5), height * 0.09, height * 0.09);
    // Adds a sine ridge line and fills everything under it. y grows downwards, so the sine is
    // subtracted to raise a hill. At height 1067 the first range has its base at 661.5 and swings
    // by 64, between about 597 and 726.
    const auto hills = [&](double base, double amplitude, double phase, QColor colour) {
        QPainterPath path(QPointF(0, height));
        for (int x = 0; x <= width; x += 8)
            path.lineTo(x, height * base - amplitude * height * std::sin(phase + x * 6.0 / width));
        // Takes the outline to the bottom right corner; filling closes it back to the bottom left,
        // where it began.
        path.lineTo(width, height);
        painter.setBrush(colour);
        painter.drawPath(path);
    };
    hills(0.62, 0.06, 0.3, QColor(0x5a, 0x4b, 0x6e));
    hills(0.7, 0.05, 2.1, QColor(0x2f, 0x3d, 0x4f));
    QLinearGradient lake(0, height * 0.78, 0, height);
    lake.setColorAt(0, QColor(0xc9, 0x7d, 0x60));
    lake.setColorAt(1, QColor(0x21, 0x2f, 0x45));
    // Painted last, over the foot of the hills. Their lowest ridge points reach 75% of the height
    // and the lake starts at 80%, so no sky shows between them.
    painter.fillRect(QRectF(0, height * 0.8, width, height * 0.2), lake);
    return image;
}

void writePhoto(const QString& path)
{
    // With no format given, Qt picks it from the file name's suffix, so a path without a known
    // image suffix fails here.
    if (!landscape(1600, 1067).save(path, nullptr, 90))
        throw FormatError(QStringLiteral("cannot write the photo %1").arg(path));
}

// A three-page report: a heading and paragraphs on each page.
void writePdf(const QString& path)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // Set before the painter starts, because the offsets below count in these dots: the margin of
    // 120 at 150 dpi is 0.8 inch.
    writer.setResolution(150);
    writer.setTitle(QStringLiteral("Quarterly report"));
    QPainter painter(&writer);
    const QRect page = painter.viewport().adjusted(120, 120, -120, -120);
    const QStringList headings{QStringLiteral("Quarterly report"), QStringLiteral("Sales by region"),
                               QStringLiteral("Outlook")};
    const QString body =
        QStringLiteral("Revenue grew by 12% over the quarter, led by the northern region. Costs stayed "
                       "within the plan; the new warehouse opened two weeks early. ");
    for (int number = 0; number < headings.size(); ++number) {
        // The writer already begins on its first page; calling newPage for it would leave a blank
        // one in front.
        if (number > 0)
            writer.newPage();
        QFont heading(QStringLiteral("Noto Sans"), 22, QFont::Bold);
        painter.setFont(heading);
        // Cuts the page down to a strip about 80 dots high for the heading. The body starts 120
        // below the top, which leaves a gap of about 40.
        painter.drawText(page.adjusted(0, 0, 0, -page.height() + 80), Qt::AlignLeft | Qt::AlignTop,
                         headings.at(number));
        painter.setFont(QFont(QStringLiteral("Noto Sans"), 11));
        painter.drawText(page.adjusted(0, 120, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                         body.repeated(6));
        painter.drawText(page, Qt::AlignHCenter | Qt::AlignBottom, QString::number(number + 1));
    }
    if (!painter.end())
        throw FormatError(QStringLiteral("cannot write the document %1").arg(path));
}

// A ZIP of a small project folder: notes, a table and a photo.
void writeArchive(const QString& path)
{
    // The folder is removed when this function returns or throws, so the archive has to be
    // complete before then.
    QTemporaryDir folder;
    if (!folder.isValid())
        throw FormatError(QStringLiteral("cannot make a folder for the archive"));
    const QDir root(folder.path());
    root.mkpath(QStringLiteral("docs"));
    root.mkpath(QStringLiteral("photos"));
    writeBytes(root.filePath(QStringLiteral("docs/readme.txt")), "Trip to the lakes, June.\nTickets in docs/.\n");
    writeBytes(root.filePath(QStringLiteral("docs/plan.md")), "# Plan\n- day 1: hike\n- day 2: boat\n");
    writeBytes(root.filePath(QStringLiteral("budget.csv")), "item,cost\ntrain,84\nhotel,310\nboat,45\n");
    writePhoto(root.filePath(QStringLiteral("photos/lake.jpg")));
    const auto written = ZipArchiveWriter::write(folder.path(), path, QFileInfo(folder.path()).canonicalFilePath());
    if (!written)
        throw FormatError(QStringLiteral("cannot write the archive %1: %2").arg(path, written.error()));
}

// A clip or a tone made by ffmpeg from its own test sources.
QCoro::Task<void> writeMedia(QString path, bool video)
{
    // Only this writer needs ffmpeg, so a fixture without clips or tones works where it is not
    // installed.
    const std::optional<QString> ffmpeg = FfmpegLocator::findBinary();
    if (!ffmpeg)
        throw FormatError(QStringLiteral("%1 needs ffmpeg, which is not installed").arg(path));
    // -y replaces a file left at the path, and -nostdin keeps ffmpeg from waiting for an answer on
    // its input.
    QStringList args{QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")};
    // The clip is 3 seconds at 25 frames a second, 75 frames in all; the tone lasts 65 seconds, so
    // its length passes a minute.
    if (video)
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("testsrc2=size=960x540:rate=25:duration=3") << QStringLiteral("-pix_fmt")
             << QStringLiteral("yuv420p");
    else
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("sine=frequency=440:duration=65");
    // The prefix keeps a colon in the name from being read as a protocol. ffmpeg chooses the
    // container from the suffix.
    args << QStringLiteral("file:") + path;
    QProcess process;
    // Starting and waiting are both awaited, so the event loop keeps running while ffmpeg works.
    // The process lives in the coroutine's frame across both waits.
    auto finishing = qCoro(process).start(*ffmpeg, args);
    co_await std::move(finishing);
    auto waiting = qCoro(process).waitForFinished(std::chrono::milliseconds(kFfmpegLimitMs));
    co_await std::move(waiting);
    // A missing file has size 0 as well, so this also catches a run that reports success but
    // writes nothing.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 || !QFileInfo(path).size())
        throw FormatError(QStringLiteral("ffmpeg could not make %1").arg(path));
}

} // namespace

// Takes the JSON by value because the loop walks it across waits, when a caller's object might be
// gone. The scope is only referenced and has to outlive the task.
QCoro::Task<void> seedViewerFiles(FixtureScope& scope, nlohmann::ordered_json value)
{
    if (!value.is_object())
        throw FormatError(QStringLiteral("the value is not an object"));
    if (scope.scratchFolder.isEmpty())
        throw FormatError(QStringLiteral("this run has no folder of its own"));
    // The same folder as the "folder" section's: both fill one root.
    const QString root = QDir(scope.scratchFolder).filePath(QStringLiteral("fixture-root"));
    if (!QDir().mkpath(root))
        throw FormatError(QStringLiteral("cannot make %1").arg(root));
    // An entry such as "trip/lake.jpg": "photo" makes one photo in a subfolder trip. Entries are
    // handled one after another in the order written; a bad one stops the run and leaves the files
    // made before it.
    for (const auto& [key, kind] : value.items()) {
        const QString relative = QString::fromStdString(key);
        const auto path = PathConfinement::join(root, relative);
        // Refuses a key that cannot be joined, that names the root itself or that leads out of it,
        // before anything is created for that key.
        if (!path || *path == root || !PathConfinement::isLexicallyInside(root, *path))
            throw FormatError(QStringLiteral("\"%1\" is not a path inside the folder").arg(relative));
        QDir().mkpath(QFileInfo(*path).path());
        // A kind that is not a string becomes empty and ends in the error for unknown kinds below,
        // rather than in a JSON type error.
        const std::string what = kind.is_string() ? kind.get<std::string>() : std::string();
        if (what == "photo") {
            writePhoto(*path);
        } else if (what == "pdf") {
            writePdf(*path);
        } else if (what == "archive") {
            writeArchive(*path);
        } else if (what == "video" || what == "audio") {
            QCoro::Task<void> making = writeMedia(*path, what == "video");
            co_await std::move(making);
        } else {
            throw FormatError(
                QStringLiteral("\"%1\": the kind is one of photo, pdf, archive, video, audio").arg(relative));
        }
    }
    // Comes last, so the files are already in place when the server turns to the folder.
    auto setting = scope.core.activeFileServerCtrl().setRoot(root);
    co_await std::move(setting);
}

} // namespace orbvane
