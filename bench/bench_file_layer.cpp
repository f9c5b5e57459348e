// File layer speed: content hashing against `openssl dgst -sha256` on the
// same 1 GiB file, and a first scan and an unchanged rescan of 100,000 small
// files and of 10 files of 200 MiB. Data is generated below --dir (default
// /tmp) and removed at the end.
//
//   orbvane-bench-file-layer [--dir DIR] [--small N] [--skip-large]
#include "core/concurrency/executors.h"
#include "core/files/content_hash.h"
#include "core/files/file_hash_cache.h"
#include "core/files/folder_index.h"
#include "core/util/wait_for_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

using namespace orbvane;

namespace {

constexpr qint64 kMiB = 1024 * 1024;

// Fills one block of at most 4 MiB with pseudo-random bytes and repeats it until the size is
// reached: 1 GiB is the same block 256 times, while a 512-byte file gets a block of just 512
// bytes. This keeps generating the data cheap next to writing it.
void writeFile(const QString& path, qint64 size, quint32 seed)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    QByteArray block(qint64(std::min(size, 4 * kMiB)), '\0');
    // The shifts and XORs below would keep a zero state at zero forever. Setting the lowest bit
    // prevents that, also for seed 0, which the first small file uses.
    quint32 x = seed | 1;
    for (qsizetype i = 0; i < block.size(); ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        block[i] = char(x);
    }
    // The last write is cut to what is left, so sizes that are no multiple of the block come out
    // exact.
    for (qint64 left = size; left > 0; left -= block.size())
        f.write(block.constData(), std::min<qint64>(left, block.size()));
}

double seconds(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

// Keeps the shortest run. With no runs at all the start value of 1e300 would be returned.
double bestOf(int runs, const std::function<void()>& fn)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        fn();
        best = std::min(best, seconds(t));
    }
    return best;
}

// Writing the file just before timing tends to leave it in the page cache, and taking the best of
// three drops a run that still had to read from disk. Both sides hash the same file.
void benchHashing(const QString& dir)
{
    const QString path = dir + "/hash-1gib.bin";
    writeFile(path, 1024 * kMiB, 7);
    QString ours;
    // A failed hash turns into an empty string, which then shows up as DIFFER beside a digest from
    // openssl.
    const double oursS = bestOf(3, [&] { ours = sha256HexOfFile(path).value_or(QString()); });
    QString theirs;
    const double opensslS = bestOf(3, [&] {
        QProcess p;
        // With -r the digest comes first on the line, followed by the file name, so the text
        // before the first space is the digest. Starting the process counts towards openssl's
        // time.
        p.start("openssl", {"dgst", "-sha256", "-r", path});
        p.waitForFinished(-1);
        theirs = QString::fromLatin1(p.readAllStandardOutput().split(' ').first());
    });
    std::printf("hashing 1 GiB (best of 3, warm cache)\n");
    // 1 GiB is 1073.7 MB in decimal units, so a run of 0.5 s prints 2147.5 MB/s.
    std::printf("  orbvane sha256HexOfFile : %8.1f MB/s  (%.3f s)\n", 1024.0 * kMiB / 1e6 / oursS, oursS);
    std::printf("  openssl dgst -sha256    : %8.1f MB/s  (%.3f s)\n", 1024.0 * kMiB / 1e6 / opensslS, opensslS);
    // A share of speed, hence the swapped times: 0.5 s for ours against 0.4 s for openssl gives 80
    // %.
    std::printf("  ours / openssl          : %8.1f %%   digests %s\n", 100.0 * opensslS / oursS,
                ours == theirs ? "equal" : "DIFFER");
    QFile::remove(path);
}

// Scans twice through one index and one cache with nothing written to the root in between, so the
// second figure is that of an unchanged folder. The file and byte counts serve only the printed
// rates and must match what the caller generated.
void benchScan(const QString& label, const QString& root, const QString& stateDir, qint64 files, qint64 bytes)
{
    Executors executors;
    FileHashCache cache(stateDir, executors);
    FolderIndex index("dBench", root, cache, {stateDir, nullptr});
    QElapsedTimer t;
    t.start();
    waitForTask(index.scan());
    const double first = seconds(t);
    t.restart();
    const bool changed = waitForTask(index.scan());
    const double rescan = seconds(t);
    std::printf("%s: %lld files, %.1f MB\n", qPrintable(label), files, double(bytes) / 1e6);
    std::printf("  first scan     : %8.3f s  %10.0f files/s  %8.1f MB/s\n", first, double(files) / first,
                double(bytes) / 1e6 / first);
    std::printf("  unchanged scan : %8.3f s  %10.0f files/s  %s\n", rescan, double(files) / rescan,
                changed ? "(reported a change!)" : "(no change)");
}

void benchSmallFiles(const QString& dir, int count)
{
    // The state folder lies beside the scanned root, not inside it, so what is stored there does
    // not become part of the scan.
    const QString root = dir + "/small", state = dir + "/small-state";
    QDir().mkpath(state);
    qint64 bytes = 0;
    for (int i = 0; i < count; ++i) {
        // Each folder takes 1000 files, so file 2500 goes into d2. The folder is made when its
        // first file comes up, because writeFile() ends the program if it cannot open its target.
        const QString folder = QStringLiteral("%1/d%2").arg(root).arg(i / 1000);
        if (i % 1000 == 0)
            QDir().mkpath(folder);
        // Sizes cycle through seven steps from 512 to 2048 bytes; file 6 gets 512 + 6 * 256 =
        // 2048.
        const qint64 size = 512 + (i % 7) * 256;
        writeFile(QStringLiteral("%1/f%2.txt").arg(folder).arg(i), size, quint32(i));
        bytes += size;
    }
    benchScan(QStringLiteral("small files"), root, state, count, bytes);
    QDir(root).removeRecursively();
    QDir(state).removeRecursively();
}

// Needs about 2.1 GB of disk space below the work folder while it runs, which --skip-large avoids.
void benchLargeFiles(const QString& dir)
{
    const QString root = dir + "/large", state = dir + "/large-state";
    QDir().mkpath(root);
    QDir().mkpath(state);
    for (int i = 0; i < 10; ++i)
        writeFile(QStringLiteral("%1/big%2.bin").arg(root).arg(i), 200 * kMiB, quint32(100 + i));
    benchScan(QStringLiteral("large files"), root, state, 10, 10 * 200 * kMiB);
    QDir(root).removeRecursively();
    QDir(state).removeRecursively();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString base = QStringLiteral("/tmp");
    int small = 100000;
    bool large = true;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == "--dir" && i + 1 < args.size())
            base = args[++i];
        else if (args[i] == "--small" && i + 1 < args.size())
            small = args[++i].toInt();
        else if (args[i] == "--skip-large")
            large = false;
        else {
            std::fprintf(stderr, "usage: orbvane-bench-file-layer [--dir DIR] [--small N] [--skip-large]\n");
            return 2;
        }
    }
    QTemporaryDir work(base + "/orbvane-bench-XXXXXX");
    if (!work.isValid()) {
        std::fprintf(stderr, "cannot create a folder below %s\n", qPrintable(base));
        return 1;
    }
    // Each part removes its own data before the next begins, so the disk has to hold only one set
    // at a time.
    benchHashing(work.path());
    benchSmallFiles(work.path(), small);
    if (large)
        benchLargeFiles(work.path());
    return 0;
}
