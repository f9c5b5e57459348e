/*
 * Sets up a whole app for tray tests, with account slots and a screen context that can be hidden.
 * useSlots() writes the slot preferences and folders and then makes the container take them up,
 * while capture() swaps in scripted services. hooks() and shell() return callbacks that hold the
 * stage's address, so they must not be called after it is gone.
 */
#include "tests/support/screens/tray_test_stage.h"

#include "core/app/account_records.h"
#include "core/app/active_slot_id_notifier.h"
#include "core/app/capture_state.h"
#include "core/app/core_services.h"
#include "core/models/account_slot.h"
#include "core/storage/preference_keys.h"
#include "core/storage/preference_store.h"
#include "core/util/json_variant.h"
#include "features/container/app_container.h"
#include "features/shell/shell_services.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/support/run_task.h"

#include <QDir>
#include <QFile>

namespace orbvane::test {
namespace {

BillingApiOptions unreachable()
{
    BillingApiOptions billing;
    billing.accountBase = QStringLiteral("http://127.0.0.1:1");
    billing.relayBase = billing.accountBase;
    billing.timeout = std::chrono::milliseconds(2000);
    return billing;
}

// Gives the bare name when there are no arguments, else the name and compact JSON, such as open
// {"id":"a"}.
QString describe(const QString& name, const QVariantMap& arguments)
{
    if (arguments.isEmpty())
        return name;
    return name + QLatin1Char(' ') + QString::fromStdString(variantToJson(arguments).dump());
}

} // namespace

void homeWithoutDefaultFolders(ScopedEnv& env, const QString& homeDir, const QStringList& slotIds)
{
    QDir().mkpath(homeDir);
    env.set("HOME", homeDir.toUtf8());
    env.set("XDG_CONFIG_HOME", (homeDir + "/.config").toUtf8());
    env.set("XDG_DATA_HOME", (homeDir + "/.local/share").toUtf8());
    QStringList blocked{QStringLiteral("Documents"), QStringLiteral("Halvora Connect")};
    for (const QString& id : slotIds)
        blocked.append(QStringLiteral("Halvora Connect ") + id.left(4));
    for (const QString& name : blocked) {
        // An empty file under a folder's name makes creating that folder fail. The per-slot name
        // ends in the id's first four characters, so for "abcdef" it ends in "abcd".
        QFile file(homeDir + QLatin1Char('/') + name);
        file.open(QIODevice::WriteOnly);
    }
}

TrayTestStage::TrayTestStage()
    : app(0, unreachable()), _stack(new QStackedWidget(&_window)), _pages(*_stack, QStringLiteral("Back")),
      _texts(lookupAppLocalizations(LocaleTag::parse(u"en"))),
      _screen{app.container(), _texts, _theme, _snackBars, app.container().shell().router(), _pages, app.platform()}
{
}

TrayTestStage::~TrayTestStage()
{
    // Queued work runs while the members it may use still exist. env is the first member and so
    // goes last, which keeps HOME redirected until the app is destroyed.
    settle();
}

QString TrayTestStage::scoped(const QString& key, const QString& id) const
{
    // After useSlots() with "L" and "B", fs_root stays fs_root for "L" and becomes fs_root::a::B
    // for "B".
    return id == _legacy ? key : key + QStringLiteral("::a::") + id;
}

void TrayTestStage::pref(const QString& key, const nlohmann::ordered_json& value)
{
    PreferenceStore& store = app.services().preferences();
    if (value.is_boolean())
        runTask(store.setBool(key, value.get<bool>()));
    else if (value.is_string())
        runTask(store.setString(key, QString::fromStdString(value.get<std::string>())));
}

void TrayTestStage::useSlots(const QStringList& ids, const QString& active, const QStringList& folders)
{
    QList<AccountSlot> list;
    for (const QString& id : ids)
        list.append({id, id.toLower() + QStringLiteral("@example.org"), QString()});
    // The list must not be empty. The first id has to be set before scoped() is used below, or its
    // folder could be stored under the wrong key.
    _legacy = ids.first();
    pref(prefkeys::kLegacyClientId.name, ids.first().toStdString());
    pref(prefkeys::kAccountsList.name, AccountSlot::encodeList(list).toStdString());
    pref(prefkeys::kAccountsActive.name, active.toStdString());
    pref(prefkeys::kFloatingFlagsMigrated.name, true);
    for (const QString& id : folders) {
        QDir().mkpath(folderOf(id));
        pref(scoped(QStringLiteral("fs_root"), id), folderOf(id).toStdString());
    }
    homeWithoutDefaultFolders(env, dir.filePath(QStringLiteral("home")), ids);
    // Comes after the preferences are written, so the slots and the active id are worked out from
    // the new values.
    app.services().reconcileSlots();
    app.container().accounts().activeSlotId().invalidate();
}

ScriptedCaptureServices& TrayTestStage::capture(const nlohmann::ordered_json& script)
{
    auto services = std::make_unique<ScriptedCaptureServices>(script);
    // Moving the unique_ptr does not move the object, so the reference stays valid while the
    // container keeps these services.
    ScriptedCaptureServices& kept = *services;
    app.container().captureState().setCaptureServices(std::move(services));
    return kept;
}

TrayHooks TrayTestStage::hooks()
{
    TrayHooks hooks;
    hooks.onOperation = [this](const QString& name, const QVariantMap& arguments) {
        operations.append(describe(name, arguments));
    };
    hooks.onNotice = [this](const QString& key, const QString& where) { notices.append(key + '@' + where); };
    return hooks;
}

ShellLookup TrayTestStage::shell()
{
    // The flag is read at each lookup, so a test can hide the screen after handing this out.
    return [this]() -> const ScreenContext* { return screenShown ? &_screen : nullptr; };
}

QList<QVariantMap> TrayTestStage::callsOf(const QString& method) const
{
    QList<QVariantMap> found;
    for (const MethodCall& call : runner.callsOf(method))
        found.append(call.arguments.toMap());
    return found;
}

void TrayTestStage::settle()
{
    test::settle();
}

} // namespace orbvane::test
