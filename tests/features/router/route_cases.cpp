/*
 * Turns a route into what a test parameterised over routes needs: a location to open, the JSON its
 * page is seeded with, and a case name. All three results come from the route's pattern alone, so
 * a route whose pattern changes silently falls back to having no fixture until the table here
 * follows.
 */
#include "tests/features/router/route_cases.h"

#include "tests/support/screens/screen_stage.h"
#include "tests/support/test_paths.h"

#include <QFile>
#include <QRegularExpression>

namespace orbvane::test {

QString locationOf(const AppRoute& route)
{
    // Works on a copy, because replace edits the string in place and the route is const.
    QString location = route.pattern;
    return location.replace(QStringLiteral(":id"), QStringLiteral("missing"));
}

std::optional<nlohmann::ordered_json> fixtureOf(const AppRoute& route)
{
    static const QMap<QString, QString> kFixtures{
        {QStringLiteral("/quick-settings"), QStringLiteral("features/routing/quick_settings_fixture.json")},
        {QStringLiteral("/settings"), QStringLiteral("features/settings/settings_fixture.json")},
        {QStringLiteral("/logs"), QStringLiteral("features/settings/logs_fixture.json")},
        {QStringLiteral("/folder-browser"), QStringLiteral("features/fileserver/file_server_panels_fixture.json")},
        {QStringLiteral("/webdav-client"), QStringLiteral("features/webdavclient/webdav_client_fixture.json")},
        {QStringLiteral("/my-server"), QStringLiteral("features/myserver/my_server_fixture.json")},
    };
    // The account page as a new user meets it: a slot the server knows no
    // account of.
    if (route.pattern == QLatin1String("/premium"))
        return ScreenStage::Seed().slot(QStringLiteral("slot-a"), QString()).account(nullptr).json();
    const QString file = kFixtures.value(route.pattern);
    if (file.isEmpty())
        return std::nullopt;
    // A listed fixture that cannot be read throws, so it is not mistaken for a page without data.
    QFile json(QString::fromStdString(sourceDir()) + QLatin1Char('/') + file);
    if (!json.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + file.toStdString());
    return nlohmann::ordered_json::parse(json.readAll().toStdString());
}

std::string routeCaseName(const ::testing::TestParamInfo<AppRoute>& info)
{
    QString name = info.param.pattern;
    // Test names may hold only letters, digits and underscores. Each other character becomes its
    // own underscore, so "/servers/edit/:id" gives "_servers_edit__id".
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_"));
    return "r" + name.toStdString();
}

} // namespace orbvane::test
