/*
 * Tries one keychain and turns to a second when the first throws KeychainUnavailable; other
 * exceptions pass through to the caller. One flag, shared by the three operations, remembers the
 * outage: noteUnreachable sets it, and only a read that the system keychain answers clears it,
 * even if the answer is that there is no such item.
 */
#include "core/storage/fallback_keychain.h"

#include "core/util/log_categories.h"

namespace orbvane {

// Both keychains are owned here and used without a null check, so both must be given.
FallbackKeychain::FallbackKeychain(std::unique_ptr<Keychain> system, std::unique_ptr<Keychain> file)
    : _system(std::move(system)), _file(std::move(file))
{
}

void FallbackKeychain::noteUnreachable(const KeychainUnavailable& error)
{
    // The flag also limits the log to one warning for each outage, not one for each operation.
    if (_systemUnreachable)
        return;
    _systemUnreachable = true;
    qCWarning(lcStorage, "keychain: the system keychain cannot be reached (%s); secrets are kept in a private file",
              error.what());
}

QCoro::Task<std::optional<QString>> FallbackKeychain::read(QString name)
{
    // Taken before the first await because the flag can change during the read. If the file was
    // already asked and the system keychain still fails, the last test returns empty without a
    // second file read; if the outage is first noticed in this read, the file is still asked.
    const bool fileRead = _systemUnreachable;
    if (fileRead) {
        auto readingFile = _file->read(name);
        std::optional<QString> inFile = co_await std::move(readingFile);
        if (inFile)
            co_return inFile;
        // Not in the file: the system keychain may be back (started since,
        // and the lock gate's Retry pressed), so it is asked again.
    }
    std::optional<QString> found;
    bool answered = false;
    try {
        auto reading = _system->read(name);
        found = co_await std::move(reading);
        answered = true;
    } catch (const KeychainUnavailable& error) {
        noteUnreachable(error);
    }
    if (answered && _systemUnreachable) {
        _systemUnreachable = false;
        qCInfo(lcStorage, "keychain: the system keychain can be reached again");
    }
    if (found || (fileRead && !answered))
        co_return found;
    auto readingFile = _file->read(name);
    co_return co_await std::move(readingFile);
}

QCoro::Task<void> FallbackKeychain::write(QString name, QString value)
{
    if (!_systemUnreachable) {
        // A handler cannot contain co_await, so the catch only notes the outage and the file write
        // follows after the block.
        bool stored = false;
        try {
            auto writing = _system->write(name, value);
            co_await std::move(writing);
            stored = true;
        } catch (const KeychainUnavailable& error) {
            noteUnreachable(error);
        }
        if (stored) {
            // During an outage reads ask the file first, so an old copy left there would hide the
            // newer value.
            auto dropping = _file->remove(name);
            co_await std::move(dropping);
            co_return;
        }
    }
    auto writing = _file->write(name, value);
    co_await std::move(writing);
}

QCoro::Task<void> FallbackKeychain::remove(QString name)
{
    if (!_systemUnreachable) {
        try {
            auto removing = _system->remove(name);
            co_await std::move(removing);
        } catch (const KeychainUnavailable& error) {
            noteUnreachable(error);
        }
    }
    auto removing = _file->remove(name);
    co_await std::move(removing);
}

} // namespace orbvane
