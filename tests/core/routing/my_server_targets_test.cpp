/*
 * Checks which servers are offered for a given target, and which target a picker starts on, when
 * some of the servers are the user's own. Lists are compared by id and in order.
 */
#include "core/models/json_conversion_error.h"
#include "core/routing/my_server_targets.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

using namespace orbvane;

namespace {

// Only the id is filled in, because the tests tell servers apart by nothing else.
Server server(const QString& id)
{
    WireGuardServer wg;
    wg.id = id;
    return wg;
}

QStringList idsOf(const ServerList& servers)
{
    QStringList ids;
    for (const auto& s : servers)
        ids.append(serverId(s));
    return ids;
}

} // namespace

TEST(MyServerTargets, AutomaticForeignPickLeavesOwnServersOut)
{
    const ServerList servers{server("s1"), server("s2")};
    // Of these four cases only this one, with no first argument and the target __auto_foreign__,
    // drops the own server s1. Changing either value brings back the whole list in its order.
    EXPECT_EQ(idsOf(serversForMyServerMode(std::nullopt, "__auto_foreign__", {"s1"}, servers)), QStringList{"s2"});
    EXPECT_EQ(idsOf(serversForMyServerMode("s1", "__auto_foreign__", {"s1"}, servers)), (QStringList{"s1", "s2"}));
    EXPECT_EQ(idsOf(serversForMyServerMode(std::nullopt, "__auto_all__", {"s1"}, servers)), (QStringList{"s1", "s2"}));
    EXPECT_EQ(idsOf(serversForMyServerMode(std::nullopt, std::nullopt, {"s1"}, servers)), (QStringList{"s1", "s2"}));
}

TEST(MyServerTargets, PickerDefault)
{
    // An own server as default id wins over home, as in s2 and s1 giving s1. With __direct__ the
    // result is home, or __auto_foreign__ without one. A home that is no longer owned gives way to
    // the first own server.
    const struct {
        std::optional<QString> home;
        std::optional<QString> defaultId;
        QStringList own;
        QString expected;
    } cases[] = {
        {std::nullopt, std::nullopt, {"s1", "s2"}, "s1"},
        {std::nullopt, "__direct__", {"s1"}, "__auto_foreign__"},
        {"s2", "__direct__", {"s1", "s2"}, "s2"},
        {"s2", "s1", {"s1", "s2"}, "s1"},
        {"gone", std::nullopt, {"s1"}, "s1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(myServerPickerDefaultTarget(c.home, c.defaultId, c.own), c.expected);
    try {
        myServerPickerDefaultTarget(std::nullopt, std::nullopt, {});
        FAIL() << "an empty list must be refused";
    } catch (const ArgumentError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("must not be empty"));
    }
}
