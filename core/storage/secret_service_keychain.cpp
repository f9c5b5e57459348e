#include "core/storage/secret_service_keychain.h"

#include <qt6keychain/keychain.h>

#include <QCoroSignal>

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

KeychainError errorOf(const char* what, const QString& name, QKeychain::Job* job)
{
    return KeychainError(QStringLiteral("keychain %1 of \"%2\" failed: %3")
                             .arg(QString::fromLatin1(what), name, job->errorString())
                             .toStdString());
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
        throw errorOf("read", name, job);
    co_return job->textData();
}

QCoro::Task<void> SecretServiceKeychain::write(QString name, QString value)
{
    auto* job = new QKeychain::WritePasswordJob(_service);
    job->setKey(name);
    job->setTextData(value);
    co_await finish(job);
    if (job->error() != QKeychain::NoError)
        throw errorOf("write", name, job);
}

QCoro::Task<void> SecretServiceKeychain::remove(QString name)
{
    auto* job = new QKeychain::DeletePasswordJob(_service);
    job->setKey(name);
    co_await finish(job);
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw errorOf("delete", name, job);
}

} // namespace orbvane
