#pragma once

#include "core/vpn/installed_app.h"
#include "l10n/app_localizations.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orbvane {

// The one-line summaries on the Russian apps and sites buttons: the first
// entry, then " +N" for the others; the "nothing chosen" text when empty.
// An app is named by the installed list (none while it loads or failed);
// one that is not installed by its package name.
QString ruAppsSummary(const QStringList& packages, const std::optional<QList<InstalledApp>>& installed,
                      const AppLocalizations& texts);
QString ruSitesSummary(const QStringList& domains, const AppLocalizations& texts);

} // namespace orbvane
