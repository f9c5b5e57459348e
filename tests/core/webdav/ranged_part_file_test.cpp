#include "core/concurrency/executors.h"
#include "core/files/content_hash.h"
#include "core/webdav/ranged_part_file.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace orbvane::test {
namespace {

// Bytes that differ from one range to the next and within each: a range
// hashed or written at the wrong place changes the result.
QByteArray rangeBytes(qsizetype size)
{
    QByteArray out(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        out[i] = char((i % 251) ^ (i / 251));
    return out;
}

// Runs the loop until `done` holds or `ms` have passed: generous for what
// must happen, short for what must not.
bool settle(const std::function<bool()>& done, int ms = 20000)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// Marks `reached` once the file lets OFFSET through.
QCoro::Task<void> waitNear(std::shared_ptr<RangedPartFile> file, qint64 offset, bool& reached)
{
    auto near = file->awaitHashNear(offset);
    co_await near;
    reached = true;
}

constexpr qint64 kRange = 2000;
constexpr qint64 kPiece = 700; // pieces that do not fall on range ends

// Appends the range's bytes of `content` in pieces.
void appendRange(RangedPartFile& file, int range, const QByteArray& content)
{
    const qint64 start = file.rangeStart(range);
    for (qint64 at = 0; at < file.rangeLength(range); at += kPiece)
        ASSERT_TRUE(file.append(range, content.mid(start + at, std::min(kPiece, file.rangeLength(range) - at))));
}

// The hash takes the bytes in file order however the ranges complete: in
// order, backwards, or piece by piece across all ranges at once.
TEST(RangedPartFile, HashesTheContentWhateverOrderTheRangesComeIn)
{
    Executors executors;
    const TempDir dir;
    const QByteArray content = rangeBytes(5 * kRange + 321);
    const struct {
        const char* name;
        std::vector<int> order; // ranges, each appended whole; empty: interleaved
    } cases[] = {
        {"in order", {0, 1, 2, 3, 4, 5}},
        {"backwards", {5, 4, 3, 2, 1, 0}},
        {"first range last", {1, 3, 5, 2, 4, 0}},
        {"interleaved pieces", {}},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QStringLiteral("got.part"));
        auto file = RangedPartFile::create(executors, path, content.size(), kRange, true, kRange);
        ASSERT_EQ(file->rangeCount(), 6) << c.name;
        if (c.order.empty()) {
            // One piece of each range in turn, the last range first.
            for (qint64 at = 0; at < kRange; at += kPiece) {
                for (int range = file->rangeCount() - 1; range >= 0; --range) {
                    const qint64 length = file->rangeLength(range);
                    if (at < length)
                        file->append(range, content.mid(file->rangeStart(range) + at, std::min(kPiece, length - at)));
                }
            }
        }
        for (const int range : c.order)
            appendRange(*file, range, content);
        EXPECT_EQ(runTask(file->finishHash()), sha256Hex(content)) << c.name;
        EXPECT_EQ(file->written(), content.size()) << c.name;
        EXPECT_TRUE(file->close()) << c.name;
        QFile written(path);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_TRUE(written.readAll() == content) << c.name;
    }
}

// A range far beyond the hash waits for it; the range that holds the end
// of the written prefix is never kept waiting for long, since the hash
// reaches that end on its own; without a hash nothing waits.
TEST(RangedPartFile, RangesFarAheadOfTheHashWaitForIt)
{
    Executors executors;
    const TempDir dir;
    const QByteArray content = rangeBytes(6 * kRange);
    auto file =
        RangedPartFile::create(executors, dir.filePath(QStringLiteral("a.part")), content.size(), kRange, true, kRange);
    bool nearReached = false;
    auto near = waitNear(file, kRange, nearReached);
    EXPECT_TRUE(nearReached) << "within the lead of an empty file";

    bool farReached = false;
    auto far = waitNear(file, 4 * kRange, farReached);
    // Later ranges complete first: the gap at the start holds the hash.
    appendRange(*file, 3, content);
    appendRange(*file, 2, content);
    appendRange(*file, 1, content);
    EXPECT_FALSE(settle([&] { return farReached; }, 300)) << "let through with nothing hashed";
    appendRange(*file, 0, content);
    EXPECT_TRUE(settle([&] { return farReached; }));

    bool frontierReached = false;
    auto frontier = waitNear(file, file->rangeStart(4), frontierReached);
    EXPECT_TRUE(settle([&] { return frontierReached; })) << "the end of the written prefix waits only for the hash";
    appendRange(*file, 4, content);
    appendRange(*file, 5, content);
    EXPECT_EQ(runTask(file->finishHash()), sha256Hex(content));
    EXPECT_TRUE(file->close());

    auto unhashed = RangedPartFile::create(executors, dir.filePath(QStringLiteral("b.part")), content.size(), kRange,
                                           false, kRange);
    bool unhashedReached = false;
    auto anywhere = waitNear(unhashed, 5 * kRange, unhashedReached);
    EXPECT_TRUE(unhashedReached);
}

// A download that stops lets every waiting range go at once, and any later
// one: the range the hash waits for may never come.
TEST(RangedPartFile, StoppingReleasesEveryWaitingRange)
{
    Executors executors;
    const TempDir dir;
    auto file =
        RangedPartFile::create(executors, dir.filePath(QStringLiteral("c.part")), 10 * kRange, kRange, true, kRange);
    bool first = false;
    bool second = false;
    auto a = waitNear(file, 5 * kRange, first);
    auto b = waitNear(file, 9 * kRange, second);
    EXPECT_FALSE(settle([&] { return first || second; }, 300));
    file->stopWaiting();
    EXPECT_TRUE(settle([&] { return first && second; }));
    bool later = false;
    auto c = waitNear(file, 9 * kRange, later);
    EXPECT_TRUE(later);
}

} // namespace
} // namespace orbvane::test
