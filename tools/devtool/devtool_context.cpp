/*
 * Makes a command's preference store, keychain and clock on first use and keeps them for the rest
 * of the run. services() takes over all three, making those still missing, and from then on the
 * accessors return the ones inside CoreServices. The options are read at the moment of that first
 * use, so they must be set before it. Input that cannot be read or parsed ends in a UsageError.
 */
#include "tools/devtool/devtool_context.h"

#include "core/app/core_services.h"
#include "core/storage/keychain_factory.h"
#include "core/storage/preference_store.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <nlohmann/json.hpp>

#include <cstdio>

namespace orbvane::devtool {

DevtoolContext::DevtoolContext() : _paths(AppPaths::forCurrentUser()), _out(stdout), _err(stderr) {}

DevtoolContext::~DevtoolContext()
{
    // Members would otherwise end in reverse order, the streams before the services; this lets the
    // services end while both streams still exist.
    _services.reset();
    _out.flush();
    _err.flush();
}

PreferenceStore& DevtoolContext::prefs()
{
    // After services() has run, _prefs is empty because it was moved away; without this test a
    // second store would be opened on the same file.
    if (_services)
        return _services->preferences();
    if (!_prefs) {
        if (prefsPath.isEmpty())
            throw UsageError("this command needs --prefs FILE");
        _prefs = std::make_unique<PreferenceStore>(prefsPath);
    }
    return *_prefs;
}

Keychain& DevtoolContext::keychain()
{
    if (_services)
        return _services->keychain();
    if (!_keychain)
        _keychain = createKeychain(keychainKind, _paths.secretsDir());
    return *_keychain;
}

Clock& DevtoolContext::clock()
{
    if (_services)
        return _services->clock();
    if (!_clock) {
        // Tests whether the option is present, not its value, so --now 0 gives a clock that stands
        // at 0.
        if (fixedNowMs)
            _clock = std::make_unique<ManualClock>(*fixedNowMs);
        else
            _clock = std::make_unique<SystemClock>();
    }
    return *_clock;
}

CoreServices& DevtoolContext::services()
{
    if (!_services) {
        // Made first, so that whatever a command already holds stays the
        // one in use.
        prefs();
        keychain();
        clock();
        CoreServices::Options options;
        options.paths =
            stateDir.isEmpty() ? _paths : AppPaths(_paths.configDir(), stateDir, _paths.cacheDir(), _paths.logDir());
        options.messenger = messenger;
        // A developer's tool: its file servers are reachable from the network
        // only on an address a command names.
        options.fileServerBindAddress = fileServerBind;
        options.fileServerInterfaces = fileServerInterfaces;
        options.fileServerApiRelay = fileServerApiRelay;
        options.preferences = std::move(_prefs);
        options.keychain = std::move(_keychain);
        options.clock = std::move(_clock);
        _services = std::make_unique<CoreServices>(std::move(options));
    }
    return *_services;
}

RoutingRepository& DevtoolContext::routing()
{
    return services().routing();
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

nlohmann::ordered_json DevtoolContext::readJsonInput(const QString& fileOrDash)
{
    // The last argument turns exceptions off, so bad text comes back as a discarded value and is
    // reported below with the file's name.
    nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(readInput(fileOrDash).toStdString(), nullptr, false);
    if (parsed.is_discarded())
        throw UsageError(QStringLiteral("%1 is not JSON").arg(fileOrDash));
    return parsed;
}

void DevtoolContext::trustCaFile(const QString& file)
{
    const auto certificates = QSslCertificate::fromData(readInput(file));
    if (certificates.isEmpty())
        throw UsageError(QStringLiteral("no certificate in %1").arg(file).toStdString());
    // Works on a copy that is then put back as the default, so it must run before the connections
    // that need it are set up.
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.addCaCertificates(certificates);
    QSslConfiguration::setDefaultConfiguration(conf);
}

void DevtoolContext::wait(QCoro::Task<void>&& task)
{
    waitForTask(std::move(task));
}

void DevtoolContext::flush()
{
    // A run that made neither has nothing to wait for, and no store is made just to flush it.
    if (_services)
        wait(_services->flush());
    else if (_prefs)
        wait(_prefs->flush());
}

} // namespace orbvane::devtool
