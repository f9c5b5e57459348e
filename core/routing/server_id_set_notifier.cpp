/*
 * Shared logic for the server-id sets: a subclass supplies the member functions that read and
 * write its list, and changes are stored before they are published.
 */
#include "core/routing/server_id_set_notifier.h"

namespace orbvane {

ServerIdSetNotifier::ServerIdSetNotifier(RoutingRepository& repository, Reader read, Writer add, Writer remove,
                                         QObject* parent)
    : RoutingStateNotifier(
          repository,
          [read](RoutingRepository& r) {
              const QStringList ids = (r.*read)();
              // The stored order and any duplicates are lost here: a, b, a becomes a set of a and
              // b.
              return QSet<QString>(ids.begin(), ids.end());
          },
          parent),
      _add(add), _remove(remove)
{
}

QCoro::Task<void> ServerIdSetNotifier::add(QString id)
{
    auto stored = (repository().*_add)(id);
    co_await std::move(stored);
    // Taken after the await, so ids published while the write was pending are kept. The base's
    // state() does not rethrow a failed build, which the derived one would.
    QSet<QString> ids = ValueNotifier::state();
    ids.insert(id);
    publishStored(std::move(ids));
}

QCoro::Task<void> ServerIdSetNotifier::remove(QString id)
{
    auto stored = (repository().*_remove)(id);
    co_await std::move(stored);
    // Edits a copy; an id that is not in the set leaves it as it was.
    QSet<QString> ids = ValueNotifier::state();
    ids.remove(id);
    publishStored(std::move(ids));
}

} // namespace orbvane
