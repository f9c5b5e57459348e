#include "core/storage/secret_service_keychain.h"

#include <qt6keychain/keychain.h>

#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusConnectionInterface>

namespace orbvane {
namespace {

// Runs a started job to its end; the job deletes itself afterwards.
QCoro::Task<void> finish(QKeychain::Job* job)
{
    job->setAutoDelete(false);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    job->deleteLater();
}

const QString kSecretServiceName = QStringLiteral("org.freedesktop.secrets");

// Whether a session bus is there and names a Secret Service, running or
// startable on demand. Asked only after a job failed, to tell a missing
// keychain from one that refused (qtkeychain reports both as OtherError,
// with a text of the system's in the user's language).
bool secretServiceReachable()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    const QDBusConnectionInterface* names = bus.interface();
    if (!names)
        return false;
    if (names->isServiceRegistered(kSecretServiceName).value())
        return true;
    return names->activatableServiceNames().value().contains(kSecretServiceName);
}

[[noreturn]] void throwErrorOf(const char* what, const QString& name, QKeychain::Job* job)
{
    const QString text =
        QStringLiteral("keychain %1 of \"%2\" failed: %3").arg(QString::fromLatin1(what), name, job->errorString());
    const bool unreachable = job->error() == QKeychain::NoBackendAvailable ||
                             (job->error() == QKeychain::OtherError && !secretServiceReachable());
    if (unreachable)
        throw KeychainUnavailable(text.toStdString());
    throw KeychainError(text.toStdString());
}

} // namespace

SecretServiceKeychain::SecretServiceKeychain(QString service) : _service(std::move(service)) {}

QCoro::Task<std::optional<QString>> SecretServiceKeychain::read(QString name)
{
    auto* job = new QKeychain::ReadPasswordJob(_service);
    job->setKey(name);
    co_await finish(job);
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        throwErrorOf("read", name, job);
    co_return job->textData();
}

QCoro::Task<void> SecretServiceKeychain::write(QString name, QString value)
{
    auto* job = new QKeychain::WritePasswordJob(_service);
    job->setKey(name);
    job->setTextData(value);
    co_await finish(job);
    if (job->error() != QKeychain::NoError)
        throwErrorOf("write", name, job);
}

QCoro::Task<void> SecretServiceKeychain::remove(QString name)
{
    auto* job = new QKeychain::DeletePasswordJob(_service);
    job->setKey(name);
    co_await finish(job);
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throwErrorOf("delete", name, job);
}

} // namespace orbvane
