/*
 * Joins the stored domain list, the whole-zones flag and the two typed texts into one view, which
 * rebuild() publishes. The setters call rebuild() directly, while remove() and setWholeZones()
 * just write to a notifier, whose changed signal brings the new state back. add() does both: it
 * stores the domain, then clears the field.
 */
#include "features/routing/ru_sites_sheet_model.h"

#include "core/app/core_graph.h"
#include "core/routing/ru_domains_notifier.h"
#include "core/routing/ru_wide_domains_notifier.h"
#include "features/container/app_container.h"

#include <QPointer>
#include <QRegularExpression>

#include <exception>

namespace orbvane {

RuSitesSheetModel::RuSitesSheetModel(AppContainer& container, AppLocalizations texts, QObject* parent)
    : ValueNotifier<RuSitesSheetView>({}, parent), _container(container), _texts(std::move(texts))
{
    connect(&container.graph().ruDomains(), &NotifierBase::changed, this, &RuSitesSheetModel::rebuild);
    connect(&container.graph().ruWideDomains(), &NotifierBase::changed, this, &RuSitesSheetModel::rebuild);
    rebuild();
}

std::optional<QString> RuSitesSheetModel::domainFromInput(const QString& text)
{
    // The pattern judges characters, not structure: " Example.RU " becomes "example.ru", while
    // "site.ru/path" fails on the slash.
    static const QRegularExpression domain(QStringLiteral("^[A-Za-z0-9._-]+$"));
    const QString normalised = text.trimmed().toLower();
    if (normalised.isEmpty() || !domain.match(normalised).hasMatch())
        return std::nullopt;
    return normalised;
}

void RuSitesSheetModel::rebuild()
{
    RuSitesSheetView view;
    QStringList domains;
    // The reads run in order, so if the second one throws, the domains already read are kept and
    // wholeZones stays false.
    try {
        domains = _container.graph().ruDomains().state();
        view.wholeZones = _container.graph().ruWideDomains().state();
    } catch (const std::exception&) {
        // An unreadable stored list shows as empty until it is stored again.
    }
    view.field = _field;
    view.addEnabled = !_field.trimmed().isEmpty();
    for (const QString& domain : domains) {
        // The match is case-sensitive and relies on setSearch() having lower-cased the text;
        // spaces in the search count.
        if (_search.isEmpty() || domain.contains(_search))
            view.rows.append(domain);
    }
    if (view.rows.isEmpty())
        view.emptyText = domains.isEmpty() ? _texts.routingListEmpty() : _texts.routingNothingFound();
    publish(std::move(view));
}

void RuSitesSheetModel::setField(const QString& text)
{
    _field = text;
    rebuild();
}

void RuSitesSheetModel::setSearch(const QString& text)
{
    _search = text.toLower();
    rebuild();
}

QCoro::Task<std::optional<QString>> RuSitesSheetModel::add()
{
    if (_field.trimmed().isEmpty())
        co_return std::nullopt;
    const std::optional<QString> domain = domainFromInput(_field);
    if (!domain)
        co_return _texts.routingInvalidDomain();
    QPointer<RuSitesSheetModel> self(this);
    auto adding = _container.graph().ruDomains().addDomain(*domain);
    co_await std::move(adding);
    // The model may be destroyed during the wait, hence the guard. If the wait throws, this step
    // is skipped and the typed text stays.
    if (self)
        self->setField(QString());
    co_return std::nullopt;
}

// The domain is taken by value so that the coroutine holds its own copy.
QCoro::Task<void> RuSitesSheetModel::remove(QString domain)
{
    auto removing = _container.graph().ruDomains().removeDomain(domain);
    co_await std::move(removing);
}

QCoro::Task<void> RuSitesSheetModel::setWholeZones(bool on)
{
    auto storing = _container.graph().ruWideDomains().set(on);
    co_await std::move(storing);
}

} // namespace orbvane
