#pragma once

#include "core/util/value_notifier.h"
#include "l10n/app_localizations.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace orbvane {

class RuDomainsNotifier;
class RuWideDomainsNotifier;

// What the Russian sites sheet shows.
struct RuSitesSheetView {
    // The "whole Russian zones" switch.
    bool wholeZones = false;
    // The add field's text, and whether "Add" may run.
    QString field;
    bool addEnabled = false;
    // The effective domains the search keeps.
    QStringList rows;
    // "List is empty" or "Nothing found" when no row shows; else empty.
    QString emptyText;

    friend bool operator==(const RuSitesSheetView&, const RuSitesSheetView&) = default;
};

// What the Russian sites sheet's model reads and drives.
struct RuSitesSheetModelDeps {
    RuDomainsNotifier& ruDomains;
    RuWideDomainsNotifier& ruWideDomains;
};

// The logic of the Russian sites sheet: the whole-zones switch, the add
// field (a domain of Latin letters, digits, dots, underscores and hyphens,
// stored trimmed and lower-cased; anything else is refused and left in the
// field) and the searchable effective list. Lives on the event loop.
class RuSitesSheetModel : public ValueNotifier<RuSitesSheetView> {
public:
    RuSitesSheetModel(RuSitesSheetModelDeps deps, AppLocalizations texts, QObject* parent = nullptr);

    // TEXT trimmed and lower-cased when it is a domain the list takes; none
    // otherwise (an empty text included).
    static std::optional<QString> domainFromInput(const QString& text);

    void setField(const QString& text);
    void setSearch(const QString& text);
    // Adds the field's domain and clears the field: none. A refused one
    // stores nothing, keeps the field and answers the snack bar's text; an
    // empty field does nothing.
    QCoro::Task<std::optional<QString>> add();
    QCoro::Task<void> remove(QString domain);
    QCoro::Task<void> setWholeZones(bool on);

private:
    void rebuild();

    RuSitesSheetModelDeps _deps;
    AppLocalizations _texts;
    QString _field;
    QString _search;
};

} // namespace orbvane
