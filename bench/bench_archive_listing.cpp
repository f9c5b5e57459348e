// orbvane-bench-archive-listing [--entries N] [--json]: lists a generated
// .tar.gz of N small files (10,000 by default) through the archive
// browser's reader and folder listing, and the same file with
// `bsdtar -tzf` in the same run; the best of three runs each. Goal: the
// ratio (ours / bsdtar) at most 1.5.
#include "features/viewers/archive_browser_model.h"
#include "features/viewers/archive_reader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>

namespace {

// Both sides get the same number of runs, since the best of more runs tends to be lower and would
// favour whichever side had them.
constexpr int kRuns = 3;
constexpr double kGoal = 1.5;

// Spreads the files over at most 50 folders by i % 50, so file 123 becomes dir23/file123.txt. Only
// regular files are written and no folder records, so the archive holds exactly as many records as
// main() later expects back.
bool writeTarGz(const QString& path, int entries)
{
    archive* out = archive_write_new();
    archive_write_set_format_pax_restricted(out);
    archive_write_add_filter_gzip(out);
    if (archive_write_open_filename(out, QFile::encodeName(path).constData()) != ARCHIVE_OK)
        return false;
    const QByteArray body(200, 'x');
    for (int i = 0; i < entries; ++i) {
        archive_entry* entry = archive_entry_new();
        const QByteArray name = QStringLiteral("dir%1/file%2.txt").arg(i % 50).arg(i).toUtf8();
        archive_entry_set_pathname(entry, name.constData());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        // The tar header carries the size, so it has to be set before the header is written.
        archive_entry_set_size(entry, body.size());
        archive_write_header(out, entry);
        archive_write_data(out, body.constData(), size_t(body.size()));
        archive_entry_free(entry);
    }
    // Closing writes the end of the archive and of the gzip stream; the file is complete only
    // after this.
    archive_write_close(out);
    archive_write_free(out);
    return true;
}

// Returns the shortest run, which is the one least disturbed by other load. The first failed run
// ends the series with -1, a value no measured time can take.
double bestMs(const std::function<bool()>& run)
{
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!run())
            return -1;
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    int entries = 10000;
    const qsizetype at = args.indexOf(QStringLiteral("--entries"));
    if (at >= 0 && at + 1 < args.size())
        entries = args.at(at + 1).toInt();
    const bool json = args.contains(QStringLiteral("--json"));
    // A word that is not a number becomes 0 in toInt() and ends here too.
    if (entries <= 0) {
        std::fprintf(stderr, "usage: orbvane-bench-archive-listing [--entries N] [--json]\n");
        return 2;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.tar.gz"));
    if (!writeTarGz(path, entries)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    const QString bsdtar = QStandardPaths::findExecutable(QStringLiteral("bsdtar"));
    if (bsdtar.isEmpty()) {
        std::fprintf(stderr, "bsdtar is not installed (libarchive-tools)\n");
        return 1;
    }
    // The entry count and the top folders are checked in each run, so a listing that stops early
    // fails instead of passing as a fast one.
    const double oursMs = bestMs([&] {
        const orbvane::ArchiveListing listing = orbvane::readArchiveListing(path);
        const orbvane::ArchiveFolderListing top = orbvane::listArchiveFolder(listing.entries, QString());
        return !listing.error && listing.entries.size() == entries && !top.folders.isEmpty();
    });
    // The time includes starting the process. The output goes to the null device, so neither a
    // pipe nor a terminal slows bsdtar down.
    const double bsdtarMs = bestMs([&] {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(bsdtar, {QStringLiteral("-tzf"), path});
        return process.waitForFinished(-1) && process.exitCode() == 0;
    });
    // Zero is refused for bsdtar as well, because its time is the divisor below.
    if (oursMs < 0 || bsdtarMs <= 0) {
        std::fprintf(stderr, "a listing failed\n");
        return 1;
    }
    // Above 1 means slower than bsdtar: 30 ms against 20 ms gives 1.5, just within the goal. The
    // ratio is only printed and does not change the exit code.
    const double ratio = oursMs / bsdtarMs;
    if (json) {
        std::printf("{\"entries\":%d,\"ratio\":%.3f,\"ms\":%.1f,\"bsdtarMs\":%.1f}\n", entries, ratio, oursMs,
                    bsdtarMs);
    } else {
        std::printf("entries %d: ours %.1f ms, bsdtar -tzf %.1f ms, ratio %.2f (goal <= %.1f)\n", entries, oursMs,
                    bsdtarMs, ratio, kGoal);
    }
    return 0;
}
