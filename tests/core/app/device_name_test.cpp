// Device names: the picked name, the automatic one, and which names count
// as automatic.
#include "core/app/device_name.h"
#include "core/app/machine_names.h"

#include <gtest/gtest.h>

namespace orbvane {
namespace {

// Automatic names use the first four characters, here "1a2b".
const QString kClientId = QStringLiteral("1a2b3c4d-0000-4000-8000-000000000000");

TEST(DeviceName, PickTakesTheUserNameUnlessItSaysNothing)
{
    struct Case {
        std::optional<QString> user;
        QString expected;
    };
    // Longer than the limit of 64 characters, so the name is cut to its first 64 instead of being
    // replaced by the automatic one.
    const QString seventy(70, u'n');
    // Names are trimmed first. A missing or blank name, or "localhost" in any case, tells nothing
    // about the device and yields the automatic name; " LocalHost " shows that trimming comes
    // before the comparison.
    for (const Case& c : {
             Case{QStringLiteral("Anna's Mac"), QStringLiteral("Anna's Mac")},
             Case{QStringLiteral("  anna  "), QStringLiteral("anna")},
             Case{std::nullopt, QStringLiteral("Halvora Connect 1a2b")},
             Case{QStringLiteral("   "), QStringLiteral("Halvora Connect 1a2b")},
             Case{QStringLiteral("localhost"), QStringLiteral("Halvora Connect 1a2b")},
             Case{QStringLiteral(" LocalHost "), QStringLiteral("Halvora Connect 1a2b")},
             Case{seventy, seventy.left(64)},
         }) {
        EXPECT_EQ(pickDeviceName(kClientId, c.user), c.expected) << c.user.value_or("<none>").toStdString();
    }
}

TEST(DeviceName, DefaultTakesUpToFourCharactersOfTheId)
{
    EXPECT_EQ(defaultDeviceName(kClientId), QStringLiteral("Halvora Connect 1a2b"));
    // An id shorter than four characters is used whole, without padding.
    EXPECT_EQ(defaultDeviceName(QStringLiteral("ab")), QStringLiteral("Halvora Connect ab"));
}

TEST(DeviceName, AutomaticNamesByPrefix)
{
    struct Case {
        const char* name;
        bool automatic;
    };
    // The match is case-sensitive and needs something after the product word: "Orbvane 7" counts,
    // "Orbvane" alone does not. Blanks around the name are ignored.
    for (const Case& c : {
             Case{"Halvora Connect 1a2b", true},
             Case{"  Halvora VPN 9f9f ", true},
             Case{"Orbvane 7", true},
             Case{"halvora connect 1a2b", false},
             Case{"Orbvane", false},
             Case{"Work laptop", false},
         }) {
        EXPECT_EQ(isAutoDeviceName(QString::fromUtf8(c.name)), c.automatic) << c.name;
    }
}

TEST(DeviceName, MachineNamesFallBackToTheHost)
{
    EXPECT_EQ((MachineNames{.host = "desk", .user = "anna"}).systemUserName(), "anna");
    // A user name of blanks counts as missing, so the host name takes its place.
    EXPECT_EQ((MachineNames{.host = "desk", .user = "  "}).systemUserName(), "desk");
    // The real values differ between machines, so only being non-empty can be checked.
    EXPECT_FALSE(MachineNames::current().systemUserName().isEmpty());
}

} // namespace
} // namespace orbvane
