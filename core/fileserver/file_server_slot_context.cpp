/*
 * Ties the parts of a file server to one slot: state changes go out through the notifier, and
 * preference names are mapped to the slot's own keys through routing. `update()` builds on the
 * state published at that moment, so successive changes add up.
 */
#include "core/fileserver/file_server_slot_context.h"

#include "core/util/log_categories.h"

#include <QLocale>

#include <algorithm>

namespace orbvane {

FileServerSlotContext::FileServerSlotContext(FileServerControllerDeps deps, QString slotId, Notifier notifier)
    : _deps(std::move(deps)), _slotId(std::move(slotId)), _notifier(std::move(notifier))
{
}

void FileServerSlotContext::setState(FileServerState state)
{
    // Work that finishes after disposal may still call this; its state is then dropped.
    if (!_disposed)
        _notifier.publish(std::move(state));
}

void FileServerSlotContext::update(const Changes& changes)
{
    setState(state().copyWith(changes));
}

QString FileServerSlotContext::scoped(const QString& bareName) const
{
    return _deps.routing.scopedKeyFor(bareName, _slotId);
}

bool FileServerSlotContext::isOwnKey(const QString& key) const
{
    // The legacy slot owns the keys without the "::a::" marker; any other slot owns those that end
    // in its suffix.
    if (_deps.routing.isLegacySlot(_slotId))
        return !key.contains(QLatin1String("::a::"));
    return key.endsWith(slotSuffix(_slotId));
}

QCoro::Task<void> FileServerSlotContext::removeOwnKeys(QStringList prefixes) const
{
    auto& store = prefs();
    for (const auto& key : store.keys()) {
        const bool matches = std::any_of(prefixes.begin(), prefixes.end(),
                                         [&](const QString& prefix) { return key.startsWith(prefix); });
        if (!matches || !isOwnKey(key))
            continue;
        auto removing = store.remove(key);
        co_await std::move(removing);
    }
}

void FileServerSlotContext::log(const QString& message) const
{
    qCInfo(lcFileServer).noquote() << QStringLiteral("[fs][") + _slotId + QStringLiteral("] ") + message;
}

QString FileServerSlotContext::effectiveLang() const
{
    const auto chosen = _deps.routing.getAppLocale();
    if (chosen == QLatin1String("ru") || chosen == QLatin1String("en"))
        return *chosen;
    // A system locale of "en_GB" gives "en"; anything not starting with "en", such as "de_DE",
    // gives "ru".
    return QLocale::system().name().startsWith(QLatin1String("en")) ? QStringLiteral("en") : QStringLiteral("ru");
}

} // namespace orbvane
