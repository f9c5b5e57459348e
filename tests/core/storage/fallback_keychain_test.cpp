// Secrets without a system keychain: the private file store, and the
// keychain that moves to it only when the system one cannot be reached.
#include "core/storage/fallback_keychain.h"
#include "core/storage/file_keychain.h"
#include "core/storage/memory_keychain.h"
#include "tests/support/file_mode.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace orbvane;
using orbvane::test::fileMode;
using orbvane::test::runTask;
using orbvane::test::TempDir;

namespace {

// A system keychain that is missing, refuses, or works (a memory one).
class SystemStandIn : public MemoryKeychain {
public:
    // The two failing modes differ by exception type: missing throws KeychainUnavailable and
    // refuses throws a plain KeychainError. The tests below expect only the first to send secrets
    // to the file.
    enum class Mode { works, missing, refuses };

    // Like write and remove below, this is a plain function that hands back the base class's task,
    // not a coroutine. So fail() counts and throws at the call itself, before the memory store is
    // touched.
    QCoro::Task<std::optional<QString>> read(QString name) override
    {
        fail();
        return MemoryKeychain::read(name);
    }
    QCoro::Task<void> write(QString name, QString value) override
    {
        fail();
        return MemoryKeychain::write(name, value);
    }
    QCoro::Task<void> remove(QString name) override
    {
        fail();
        return MemoryKeychain::remove(name);
    }

    // Tests change this between calls to let the system keychain vanish or come back during a run.
    Mode mode = Mode::works;
    // Counts calls through the three overrides, failed ones included. Calls qualified as
    // MemoryKeychain:: skip both the counter and the mode.
    int calls = 0;

private:
    // Counts first and throws second, so an attempt on a missing keychain is still seen by the
    // tests.
    void fail()
    {
        ++calls;
        if (mode == Mode::missing)
            throw KeychainUnavailable("no Secret Service");
        if (mode == Mode::refuses)
            throw KeychainError("the keychain is locked");
    }
};

struct Fallback {
    explicit Fallback(const QString& folder)
    {
        auto standIn = std::make_unique<SystemStandIn>();
        // Taken before the move below, which leaves standIn null. The keychain owns the object, so
        // this pointer is good only while the keychain lives.
        system = standIn.get();
        keychain = std::make_unique<FallbackKeychain>(std::move(standIn), std::make_unique<FileKeychain>(folder));
    }
    SystemStandIn* system;
    std::unique_ptr<FallbackKeychain> keychain;
};

} // namespace

// --- the file store ------------------------------------------------------------

TEST(FileKeychain, KeepsItemsPrivateAcrossInstances)
{
    TempDir dir;
    const QString folder = dir.filePath(QStringLiteral("state/secrets"));
    {
        FileKeychain keychain(folder);
        // No folder exists yet; a read has to answer with no value instead of failing.
        EXPECT_EQ(runTask(keychain.read(QStringLiteral("a"))), std::nullopt);
        EXPECT_FALSE(QFile::exists(keychain.filePath())) << "reading makes nothing";
        // Text outside ASCII and a line break check that encoding and escaping survive the trip
        // through the file.
        runTask(keychain.write(QStringLiteral("a"), QStringLiteral("пароль\n2")));
        // An empty secret is still an item: it must read back as an empty string, not as nullopt,
        // which means absent.
        runTask(keychain.write(QStringLiteral("b"), QString()));
        // Removing a name that was never stored has to pass without an exception.
        runTask(keychain.remove(QStringLiteral("missing")));
        EXPECT_TRUE(keychain.keepsItemsInFile());
    }
    // A second instance has nothing in memory from the first, so its answers come from the file.
    FileKeychain again(folder);
    EXPECT_EQ(runTask(again.read(QStringLiteral("a"))), QStringLiteral("пароль\n2"));
    EXPECT_EQ(runTask(again.read(QStringLiteral("b"))), QString());
    runTask(again.remove(QStringLiteral("a")));
    EXPECT_EQ(runTask(again.read(QStringLiteral("a"))), std::nullopt);

    EXPECT_EQ(fileMode(folder), 0700);
    EXPECT_EQ(fileMode(again.filePath()), 0600);
    // QDir::Hidden is needed so that a leftover with a leading dot would be listed too.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("items.json")})
        << "no temporary file is left";
}

TEST(FileKeychain, AWideFolderOfOursIsMadePrivateAndAnythingElseIsRefused)
{
    TempDir dir;
    const QString wide = dir.filePath(QStringLiteral("wide"));
    QDir().mkpath(wide);
    // Group and others can read and enter the folder at first; the write has to narrow it to 0700.
    test::setFileMode(wide, 0755);
    FileKeychain keychain(wide);
    runTask(keychain.write(QStringLiteral("a"), QStringLiteral("1")));
    EXPECT_EQ(fileMode(wide), 0700);

    // A link planted where the folder goes is never followed.
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere);
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(elsewhere, link));
    FileKeychain linked(link);
    EXPECT_THROW(runTask(linked.write(QStringLiteral("a"), QStringLiteral("1"))), KeychainError);
    // The exception alone is not enough: this shows that nothing had been written through the link
    // before it was thrown.
    EXPECT_FALSE(QFile::exists(elsewhere + QStringLiteral("/items.json")));

    // A file that is not ours to read back fails loudly, nothing is lost.
    dir.write(QStringLiteral("broken/items.json"), "not json");
    FileKeychain broken(dir.filePath(QStringLiteral("broken")));
    EXPECT_THROW(runTask(broken.read(QStringLiteral("a"))), KeychainError);
    // Writing must fail as well as reading, since saving one new item over content that cannot be
    // parsed would destroy whatever was there.
    EXPECT_THROW(runTask(broken.write(QStringLiteral("a"), QStringLiteral("1"))), KeychainError);
    EXPECT_EQ(dir.read(QStringLiteral("broken/items.json")), QByteArray("not json"));
}

// --- system keychain, else the file ----------------------------------------------

TEST(FallbackKeychain, AMissingSystemKeychainMovesEverySecretToTheFileForTheRun)
{
    TempDir dir;
    Fallback fallback(dir.filePath(QStringLiteral("secrets")));
    fallback.system->mode = SystemStandIn::Mode::missing;
    // Nothing has been asked yet, so the absence is not known. It is found by the first call, not
    // when the keychain is built.
    EXPECT_FALSE(fallback.keychain->keepsItemsInFile());

    runTask(fallback.keychain->write(QStringLiteral("token"), QStringLiteral("t1")));
    EXPECT_TRUE(fallback.keychain->keepsItemsInFile());
    EXPECT_EQ(runTask(fallback.keychain->read(QStringLiteral("token"))), QStringLiteral("t1"));
    // The single call is the write, which failed on the system keychain and then went to the file.
    // The read after it went straight to the file.
    EXPECT_EQ(fallback.system->calls, 1) << "once missing, it is not asked again in the run";
    EXPECT_EQ(FileKeychain(dir.filePath(QStringLiteral("secrets"))).filePath(),
              dir.filePath(QStringLiteral("secrets/items.json")));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("secrets/items.json"))));

    // The next run has the keychain again: the item written meanwhile is
    // still found, and a new write takes it out of the file.
    Fallback next(dir.filePath(QStringLiteral("secrets")));
    EXPECT_EQ(runTask(next.keychain->read(QStringLiteral("token"))), QStringLiteral("t1"));
    runTask(next.keychain->write(QStringLiteral("token"), QStringLiteral("t2")));
    EXPECT_FALSE(next.keychain->keepsItemsInFile());
    EXPECT_EQ(runTask(next.system->MemoryKeychain::read(QStringLiteral("token"))), QStringLiteral("t2"));
    // If t1 stayed in the file, an outdated secret could be found again in a later run without the
    // system keychain.
    EXPECT_EQ(runTask(FileKeychain(dir.filePath(QStringLiteral("secrets"))).read(QStringLiteral("token"))),
              std::nullopt);
}

// Started after the app (a desktop session opened, Retry on the lock
// gate): a read the file cannot answer finds it again.
TEST(FallbackKeychain, ASystemKeychainThatComesBackIsUsedAgain)
{
    TempDir dir;
    Fallback fallback(dir.filePath(QStringLiteral("secrets")));
    fallback.system->mode = SystemStandIn::Mode::missing;
    // With neither store able to answer, the result is no value and not an exception, yet the move
    // to the file has happened.
    EXPECT_EQ(runTask(fallback.keychain->read(QStringLiteral("pin"))), std::nullopt);
    EXPECT_TRUE(fallback.keychain->keepsItemsInFile());
    // Asked again while still missing, it gives the same quiet answer.
    EXPECT_EQ(runTask(fallback.keychain->read(QStringLiteral("pin"))), std::nullopt);

    fallback.system->mode = SystemStandIn::Mode::works;
    runTask(fallback.system->MemoryKeychain::write(QStringLiteral("pin"), QStringLiteral("record")));
    // The file has no pin, so the read tries the system keychain once more. Its answer also ends
    // the use of the file, as the next check shows.
    EXPECT_EQ(runTask(fallback.keychain->read(QStringLiteral("pin"))), QStringLiteral("record"));
    EXPECT_FALSE(fallback.keychain->keepsItemsInFile());
}

// A locked keychain exists and may hold the secrets, so its error reaches the caller. Falling back
// here would put a secret in a file although the system keychain is present.
TEST(FallbackKeychain, ARefusingSystemKeychainIsNotBypassed)
{
    TempDir dir;
    Fallback fallback(dir.filePath(QStringLiteral("secrets")));
    fallback.system->mode = SystemStandIn::Mode::refuses;
    EXPECT_THROW(runTask(fallback.keychain->write(QStringLiteral("token"), QStringLiteral("t"))), KeychainError);
    EXPECT_THROW(runTask(fallback.keychain->read(QStringLiteral("token"))), KeychainError);
    EXPECT_FALSE(fallback.keychain->keepsItemsInFile());
    // Neither the failed write nor the failed read may leave a file behind.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("secrets/items.json"))));
}

TEST(FallbackKeychain, RemovingRemovesFromBoth)
{
    TempDir dir;
    // Seeds the file before the fallback is built, as an earlier run without a system keychain
    // would have.
    runTask(FileKeychain(dir.filePath(QStringLiteral("secrets"))).write(QStringLiteral("a"), QStringLiteral("file")));
    Fallback fallback(dir.filePath(QStringLiteral("secrets")));
    runTask(fallback.system->MemoryKeychain::write(QStringLiteral("a"), QStringLiteral("system")));
    // With the name in both stores, the system keychain's value wins.
    EXPECT_EQ(runTask(fallback.keychain->read(QStringLiteral("a"))), QStringLiteral("system"));
    runTask(fallback.keychain->remove(QStringLiteral("a")));
    // A copy left in either store would show up here: had only the system one been removed, this
    // read would fall through and return "file".
    EXPECT_EQ(runTask(fallback.keychain->read(QStringLiteral("a"))), std::nullopt);
}
