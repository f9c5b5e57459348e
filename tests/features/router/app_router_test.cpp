/*
 * Checks the route table, the matching of a location against it, and the router that holds the
 * current location. matchLocation splits off the query, finds the route whose pattern fits and
 * decodes the parameters; go() refuses a location without such a match and keeps the old one.
 */
#include "features/router/app_router.h"
#include "l10n/app_localizations_lookup.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace orbvane;

TEST(AppRoutes, HasTheNineteenPagesInOrderEachWithATitle)
{
    const QStringList expected{"/",
                               "/quick-settings",
                               "/servers",
                               "/servers/add",
                               "/servers/edit/:id",
                               "/routing",
                               "/split-tunneling",
                               "/settings",
                               "/app-lock",
                               "/ignore-rules",
                               "/premium",
                               "/reset-password",
                               "/confirm-login",
                               "/confirm-contact",
                               "/logs",
                               "/folder-browser",
                               "/webdav-client",
                               "/mock-location",
                               "/my-server"};
    QStringList patterns;
    const auto english = lookupAppLocalizations(LocaleTag(QStringLiteral("en")));
    for (const AppRoute& route : appRoutes()) {
        patterns.append(route.pattern);
        // The title is a pointer to a member function of the localizations, so it is first bound
        // to the English ones and then called; a page with an empty title is reported by its
        // pattern.
        EXPECT_FALSE((english.*route.title)().isEmpty()) << route.pattern.toStdString();
    }
    EXPECT_EQ(patterns, expected);
}

TEST(AppRoutes, MatchesPathsWithTheirParameters)
{
    // The :id part takes one path segment and is percent-decoded: abc%20d arrives as "abc d".
    const auto edit = matchLocation(QStringLiteral("/servers/edit/abc%20d"));
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->route->screen, "EditServerScreen");
    EXPECT_EQ(edit->pathParameters.value("id"), "abc d");

    const auto confirm = matchLocation(QStringLiteral("/confirm-contact?token=a%20b"));
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->route->screen, "ConfirmLoginScreen");
    EXPECT_EQ(confirm->path, "/confirm-contact");
    EXPECT_EQ(confirm->queryParameters.value("token"), "a b");

    const auto reset = matchLocation(QStringLiteral("/reset-password"));
    ASSERT_TRUE(reset);
    // Without a query the key is absent, not present with an empty value.
    EXPECT_FALSE(reset->queryParameters.contains("token"));

    // A parameter needs a non-empty segment, a path needs its leading slash, and one segment too
    // many is no match either.
    for (const char* unknown : {"/servers/edit/", "/servers/edit", "/nowhere", "settings", "/settings/x", ""})
        EXPECT_EQ(matchLocation(QString::fromUtf8(unknown)), std::nullopt) << unknown;
}

TEST(AppRouter, StartsAtHomeAndRefusesLocationsWithoutAPage)
{
    AppRouter router;
    QSignalSpy changes(&router, &AppRouter::locationChanged);
    EXPECT_EQ(router.location(), "/");
    EXPECT_EQ(router.match().route->screen, "HomeScreen");

    EXPECT_TRUE(router.go(QStringLiteral("/confirm-login?token=x")));
    EXPECT_EQ(router.location(), "/confirm-login?token=x");
    EXPECT_EQ(router.match().path, "/confirm-login");
    EXPECT_FALSE(router.go(QStringLiteral("/nowhere")));
    EXPECT_EQ(router.location(), "/confirm-login?token=x");
    // One signal for two calls to go(): the refused one changed nothing and stayed silent.
    EXPECT_EQ(changes.count(), 1);
}
