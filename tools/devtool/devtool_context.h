#pragma once

#include "core/app/app_paths.h"
#include "core/relay/local_addresses.h"
#include "core/util/app_error.h"
#include "core/util/clock.h"

#include <QCoroTask>
#include <QHostAddress>
#include <QString>
#include <QTextStream>

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>

namespace orbvane {
class ChannelMessenger;
class CoreServices;
class Keychain;
class PreferenceStore;
class RoutingRepository;
} // namespace orbvane

namespace orbvane::devtool {

// A usage or input error of a subcommand: printed to stderr, exit code 2.
class UsageError : public AppError {
public:
    using AppError::AppError;
};

// What every subcommand shares: the global options, the services they
// select and the output streams.
//
// Everything is made on first use, so a command pays only for what it
// touches: the preference store, the keychain and the clock alone, or the
// whole CoreServices over them (which then takes them over).
class DevtoolContext {
public:
    DevtoolContext();
    ~DevtoolContext();

    // Global options, parsed before the subcommand name.
    QString prefsPath;                               // --prefs FILE
    std::optional<qint64> fixedNowMs;                // --now MS
    QString keychainKind = QStringLiteral("system"); // --keychain system|memory
    QString supportDir;                              // --support-dir DIR (the helper daemon's)

    // Set by a command before services() is first made: the app's end of a
    // messenger towards a stand-in runner, and the state folder to use
    // instead of the app's.
    ChannelMessenger* messenger = nullptr;
    QString stateDir;
    // The file servers' network interfaces (none: no address is known, so
    // a tool never reaches a real network unless told to) and their default
    // relay (empty: the build's).
    std::function<QList<LocalAddresses::Interface>()> fileServerInterfaces;
    QString fileServerApiRelay;
    // Where the file servers listen.
    QHostAddress fileServerBind = QHostAddress(QHostAddress::LocalHost);

    // The app's folders for the user running the tool.
    const AppPaths& paths() const { return _paths; }
    // Throws UsageError without --prefs.
    PreferenceStore& prefs();
    Keychain& keychain();
    Clock& clock();
    // The app's services over prefs(), keychain() and clock().
    CoreServices& services();
    // The settings repository of services().
    RoutingRepository& routing();

    QTextStream& out() { return _out; }
    QTextStream& err() { return _err; }

    // Reads a whole file, or standard input for "-". Throws UsageError.
    QByteArray readInput(const QString& fileOrDash);
    // Reads a JSON file (or standard input for "-"). Throws UsageError when
    // it cannot be read or is not JSON.
    nlohmann::ordered_json readJsonInput(const QString& fileOrDash);
    // Every TLS connection of this run trusts the CA certificates in `file`
    // as well. Throws UsageError.
    void trustCaFile(const QString& file);

    // Drives a task to completion on the event loop.
    template <typename T>
    T wait(QCoro::Task<T>&& task);
    void wait(QCoro::Task<void>&& task);

    // Waits until the secrets' move has ended and every preference write is
    // on disk.
    void flush();

private:
    AppPaths _paths;
    // Until services() is made; then it owns them.
    std::unique_ptr<PreferenceStore> _prefs;
    std::unique_ptr<Keychain> _keychain;
    std::unique_ptr<Clock> _clock;
    std::unique_ptr<CoreServices> _services;
    QTextStream _out;
    QTextStream _err;
};

} // namespace orbvane::devtool

#include "core/util/wait_for_task.h"

namespace orbvane::devtool {

template <typename T>
T DevtoolContext::wait(QCoro::Task<T>&& task)
{
    return waitForTask(std::move(task));
}

} // namespace orbvane::devtool
