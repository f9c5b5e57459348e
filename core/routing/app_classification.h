#pragma once

#include <QSet>
#include <QString>

namespace orbvane {

// The two home-LAN client apps; any letter case.
bool isHomeLanClient(const QString& packageName);
// A known browser id (any letter case), or an id with a ".browser" or
// "browser." part or ending in "browser".
bool isBrowser(const QString& packageName);
// Whether an installed app counts as a Russian app: listed (exactly) in the
// account's Russian-app ids and neither a browser nor a home-LAN client.
bool detectRuApp(const QSet<QString>& ruAppIds, const QString& packageName);

} // namespace orbvane
