#include "tools/devtool/devtool_context.h"

#include "core/storage/keychain_factory.h"
#include "core/storage/preference_store.h"
#include "core/storage/routing_repository.h"

#include <QFile>

#include <cstdio>

namespace orbvane::devtool {

DevtoolContext::DevtoolContext() : _out(stdout), _err(stderr) {}

DevtoolContext::~DevtoolContext()
{
    _routing.reset();
    _out.flush();
    _err.flush();
}

PreferenceStore& DevtoolContext::prefs()
{
    if (!_prefs) {
        if (prefsPath.isEmpty())
            throw UsageError("this command needs --prefs FILE");
        _prefs = std::make_unique<PreferenceStore>(prefsPath);
    }
    return *_prefs;
}

Keychain& DevtoolContext::keychain()
{
    if (!_keychain)
        _keychain = createKeychain(keychainKind);
    return *_keychain;
}

Clock& DevtoolContext::clock()
{
    if (!_clock) {
        if (fixedNowMs)
            _clock = std::make_unique<ManualClock>(*fixedNowMs);
        else
            _clock = std::make_unique<SystemClock>();
    }
    return *_clock;
}

RoutingRepository& DevtoolContext::routing()
{
    if (!_routing)
        _routing = std::make_unique<RoutingRepository>(prefs(), keychain(), clock());
    return *_routing;
}

QByteArray DevtoolContext::readInput(const QString& fileOrDash)
{
    QFile file;
    if (fileOrDash == QLatin1String("-")) {
        if (!file.open(stdin, QIODevice::ReadOnly))
            throw UsageError("cannot read standard input");
    } else {
        file.setFileName(fileOrDash);
        if (!file.open(QIODevice::ReadOnly))
            throw UsageError(QStringLiteral("cannot read %1: %2").arg(fileOrDash, file.errorString()).toStdString());
    }
    return file.readAll();
}

void DevtoolContext::wait(QCoro::Task<void>&& task)
{
    waitForTask(std::move(task));
}

void DevtoolContext::flush()
{
    if (_routing)
        wait(_routing->secretsMoved());
    if (_prefs)
        wait(_prefs->flush());
}

} // namespace orbvane::devtool
