// The Secret Service keychain against a real gnome-keyring (started by
// tests/support/run-peer-test in a private D-Bus session).
#include "core/storage/secret_service_keychain.h"
#include "tests/support/run_task.h"

#include <QUuid>

#include <gtest/gtest.h>

using namespace orbvane;
using orbvane::test::runTask;

namespace {

// A service of its own per test, so runs never see each other's items.
SecretServiceKeychain freshKeychain()
{
    return SecretServiceKeychain(QStringLiteral("orbvane-peer-test-") +
                                 QUuid::createUuid().toString(QUuid::WithoutBraces));
}

} // namespace

TEST(SecretServiceKeychainPeer, WriteReadOverwriteRemove)
{
    auto keychain = freshKeychain();
    // The name has the form used for per-account tokens, with "::" separators, which must work as
    // part of an item's name.
    const auto name = QStringLiteral("orbvane.billing.refresh_token.v1::a::0f8e2d1c-0000-4000-8000-000000000001");

    // A missing item reads as nullopt and not as an empty string.
    EXPECT_EQ(runTask(keychain.read(name)), std::nullopt);

    runTask(keychain.write(name, QStringLiteral("first")));
    EXPECT_EQ(runTask(keychain.read(name)), QStringLiteral("first"));

    // A Secret Service collection can hold several items with equal attributes unless a write
    // replaces the old one, so the second value must be the one that is read.
    runTask(keychain.write(name, QStringLiteral("second")));
    EXPECT_EQ(runTask(keychain.read(name)), QStringLiteral("second"));

    runTask(keychain.remove(name));
    EXPECT_EQ(runTask(keychain.read(name)), std::nullopt);
    // Removing what is not there is not an error.
    EXPECT_NO_THROW(runTask(keychain.remove(name)));
}

TEST(SecretServiceKeychainPeer, ValuesComeBackByteForByte)
{
    auto keychain = freshKeychain();
    // These values would change if a step on the way trimmed blanks, stopped at a line break,
    // mangled quotes or used an encoding narrower than Unicode.
    const struct {
        const char* name;
        QString value;
    } cases[] = {
        {"non-ascii", QStringLiteral("пароль-密码-🔑")},
        {"json record", QStringLiteral(R"({"privateKey":"aGVsbG8=","peers":[{"name":"phone"}]})")},
        {"blanks and line breaks", QStringLiteral("  two\nlines  ")},
        {"empty", QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto name = QString::fromLatin1(c.name);
        runTask(keychain.write(name, c.value));
        const auto back = runTask(keychain.read(name));
        // An empty value that was stored must still count as present. The comparison below then
        // treats a null and an empty QString as equal.
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, c.value);
        runTask(keychain.remove(name));
    }
}

TEST(SecretServiceKeychainPeer, ItemsAreKeptApartByName)
{
    auto keychain = freshKeychain();
    // The first name is the beginning of the second, so a lookup by prefix would confuse the two
    // items. Removing the longer name must leave the shorter one readable.
    runTask(keychain.write(QStringLiteral("orbvane.billing.access_token.v1"), QStringLiteral("legacy")));
    runTask(keychain.write(QStringLiteral("orbvane.billing.access_token.v1::a::second"), QStringLiteral("second")));
    runTask(keychain.remove(QStringLiteral("orbvane.billing.access_token.v1::a::second")));
    EXPECT_EQ(runTask(keychain.read(QStringLiteral("orbvane.billing.access_token.v1"))), QStringLiteral("legacy"));
    runTask(keychain.remove(QStringLiteral("orbvane.billing.access_token.v1")));
}
