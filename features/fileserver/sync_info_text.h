#pragma once

#include <QString>

namespace orbvane {

class AppLocalizations;
struct SyncInfo;

// The one status line under a folder's remote-access block for the last
// sync pass of its slot, in the catalogue's language.
QString syncInfoText(const AppLocalizations& l10n, const SyncInfo& info);

// The direct routes of a pass, " (LAN)" or " (LAN 1, tunnel 2)" in English;
// empty without any.
QString _directDetail(const AppLocalizations& l10n, const SyncInfo& info);

} // namespace orbvane
