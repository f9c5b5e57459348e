/*
 * Runs background jobs without a window and reports each outcome to the host over a channel of its
 * own. Each entry opens its MethodChannel, builds a HeadlessApp inside a try block, works through
 * that app's container and reports with tell, which logs a failed report instead of passing it on.
 * A failure of the work is kept as text and sent after the handler, because C++ forbids co_await
 * inside a catch block. The channel is declared before the try, so it outlives the app and can
 * still carry that report. Only the remote autostart may hand its app to the caller.
 */
#include "features/headless/headless_entries.h"

#include "channel/method_channel.h"
#include "core/app/capture_services.h"
#include "core/app/capture_state.h"
#include "core/app/core_graph.h"
#include "core/app/core_services.h"
#include "core/fileserver/file_server_controller.h"
#include "core/i18n/app_locales.h"
#include "core/models/account_slot.h"
#include "core/storage/routing_repository.h"
#include "core/util/log_categories.h"
#include "core/vpn/vpn_controller.h"
#include "features/container/app_container.h"
#include "l10n/app_localizations_lookup.h"

#include <QList>

namespace orbvane {
namespace {

const QString kNoSlotUp = QStringLiteral("ни один слот не поднялся");

// Tells the host METHOD; the answer is not used, and a failure of the call
// (a host without the method) is only logged.
QCoro::Task<void> tell(MethodChannel& channel, QString method, QVariant arguments = {})
{
    try {
        auto telling = channel.invokeMethod(method, arguments);
        co_await std::move(telling);
    } catch (const std::exception& error) {
        qCInfo(lcApp, "%s: \"%s\" not taken: %s", qPrintable(channel.name()), qPrintable(method), error.what());
    }
}

QString failureText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

// Whether the slot's file server runs with remote access on afterwards.
QCoro::Task<bool> bringUp(AppContainer* app, QString slot, TrayHooks hooks)
{
    // Each step is skipped when its result is already there: a running server with remote access
    // off takes only the second step, and one with it on makes no call and gives true. A failure
    // becomes false here, so one slot cannot break the wait for the others.
    try {
        FileServerController* server = app->core().fileServerController(slot);
        if (!server)
            co_return false;
        if (!server->state().running) {
            hooks.operation(QStringLiteral("start"), {{"clientId", slot}});
            auto starting = server->start();
            co_await std::move(starting);
        }
        // The state is read again after the start. If the server still does not run, remote access
        // is left alone and the result is false.
        if (server->state().running && !server->state().config.remoteEnabled) {
            hooks.operation(QStringLiteral("setRemoteEnabled"), {{"clientId", slot}, {"value", true}});
            auto switching = server->setRemoteEnabled(true);
            co_await std::move(switching);
        }
        co_return server->state().running && server->state().config.remoteEnabled;
    } catch (const std::exception& error) {
        qCInfo(lcApp, "remote autostart of %s failed: %s", qPrintable(slot), error.what());
    }
    co_return false;
}

} // namespace

QCoro::Task<void> overlayActionMain(ChannelMessenger& host, HeadlessOptions options)
{
    MethodChannel channel(QStringLiteral("orbvane/overlay_action"), host);
    // Stands whenever the host gives no string, so an action is always chosen.
    QString action = QStringLiteral("change_server");
    try {
        auto asking = channel.invokeMethod(QStringLiteral("getAction"));
        const QVariant answer = co_await std::move(asking);
        if (answer.typeId() == QMetaType::QString)
            action = answer.toString();
    } catch (const std::exception& error) {
        qCInfo(lcApp, "overlay action not given: %s", error.what());
    }
    std::optional<QString> failure;
    try {
        // The app lives only inside this block, so it and its container are gone before "done" or
        // "failed" is sent.
        HeadlessApp app(host, options);
        VpnController& controller = app.container().graph().vpnController();
        if (action == QLatin1String("repair")) {
            // The hook is told before the operation starts, so it hears of the attempt even if the
            // repair then fails.
            options.hooks.operation(QStringLiteral("repairConnection"));
            auto repairing = controller.repairConnection();
            co_await std::move(repairing);
        } else {
            options.hooks.operation(QStringLiteral("rotateToNextForeignServer"));
            auto rotating = controller.rotateToNextForeignServer();
            co_await std::move(rotating);
        }
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (failure) {
        auto failing = tell(channel, QStringLiteral("failed"), *failure);
        co_await std::move(failing);
        co_return;
    }
    auto telling = tell(channel, QStringLiteral("done"));
    co_await std::move(telling);
}

QCoro::Task<std::unique_ptr<HeadlessApp>> remoteAutoStartMain(ChannelMessenger& host, HeadlessOptions options)
{
    MethodChannel channel(QStringLiteral("orbvane/remote_autostart"), host);
    std::optional<QString> failure;
    try {
        // Held by pointer because the running app is returned on success; an exception destroys it
        // while leaving the block.
        auto app = std::make_unique<HeadlessApp>(host, options);
        RoutingRepository& routing = app->container().core().routing();
        QStringList flagged;
        for (const AccountSlot& slot : routing.listAccountSlots()) {
            if (routing.getRemoteAccessAutoStartForSlot(slot.clientId))
                flagged.append(slot.clientId);
        }
        if (flagged.isEmpty()) {
            // The app is released before the host hears "idle", as nothing has to keep running.
            app.reset();
            auto telling = tell(channel, QStringLiteral("idle"));
            co_await std::move(telling);
            co_return std::unique_ptr<HeadlessApp>();
        }
        // Every slot starts before the first is waited for.
        std::vector<QCoro::Task<bool>> starts;
        // A QCoro task starts running when it is called, so each bringUp goes to its first real
        // wait here and the slots then wait side by side. The loop below only collects the
        // results.
        for (const QString& slot : flagged)
            starts.push_back(bringUp(&app->container(), slot, options.hooks));
        qint64 up = 0;
        // Every result is awaited, also after a success, because the count needs them all: three
        // flagged slots with one failing give 2, and "started" carries 2.
        for (auto& start : starts)
            up += co_await std::move(start) ? 1 : 0;
        if (up == 0) {
            app.reset();
            failure = kNoSlotUp;
        } else {
            auto telling = tell(channel, QStringLiteral("started"), up);
            co_await std::move(telling);
            co_return std::move(app);
        }
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    // The text is set on both ways here, no slot up or a caught exception; the "idle" and
    // "started" paths have already returned.
    auto failing = tell(channel, QStringLiteral("failed"), *failure);
    co_await std::move(failing);
    co_return std::unique_ptr<HeadlessApp>();
}

QCoro::Task<void> notesPasteMain(ChannelMessenger& host, HeadlessOptions options)
{
    MethodChannel channel(QStringLiteral("orbvane/notes_paste"), host);
    std::optional<QString> failure;
    try {
        HeadlessApp app(host, options);
        RoutingRepository& routing = app.container().core().routing();
        // The language is settled once, before the loop, so all messages of a run share it.
        // English stands in when the system gives no locale.
        const AppLocalizations l = lookupAppLocalizationsWithoutView(
            routing.getAppLocale(), AppLocales::system().value_or(LocaleTag::parse(u"en")));
        for (;;) {
            auto asking = channel.invokeMethod(QStringLiteral("getSlot"));
            const QVariant answer = co_await std::move(asking);
            // A non-string answer is the normal end and leads to "allDone", while a call that
            // throws goes to the handler and ends in "failed".
            if (answer.typeId() != QMetaType::QString)
                break;
            const QString slot = answer.toString().isEmpty() ? routing.getOrCreateClientId() : answer.toString();
            FileServerController* server = app.core().fileServerController(slot);
            const QString root = server ? server->state().config.rootPath : QString();
            qint64 saved = 0;
            QString message;
            if (root.isEmpty()) {
                // A slot without a controller and one without a folder end alike: the clipboard is
                // not read, saved stays 0, and the loop goes on to the next slot.
                message = l.fsNoFolder();
            } else {
                // Both formats are read from the repository in each round, so a change between two
                // slots counts for the later one.
                auto pasting = app.container().captureState().capture().saveClipboardToNotes(
                    root, routing.pasteImageFormat(), routing.pasteTextFormat());
                saved = co_await std::move(pasting);
                message = saved > 0 ? l.fbPasted(int(saved)) : l.fbClipboardEmpty();
                // The hook hears only of pastes that stored something; the host gets "done" in
                // either case.
                if (saved > 0)
                    options.hooks.operation(QStringLiteral("saveClipboardToNotes"),
                                            {{"clientId", slot}, {"saved", saved}});
            }
            auto telling = tell(channel, QStringLiteral("done"), QVariantMap{{"saved", saved}, {"message", message}});
            co_await std::move(telling);
        }
        auto finishing = tell(channel, QStringLiteral("allDone"));
        co_await std::move(finishing);
        co_return;
    } catch (const std::exception& error) {
        // One failure ends the whole run: slots already answered with "done" keep their result,
        // and no further slot is asked for.
        failure = failureText(error);
    }
    auto failing = tell(channel, QStringLiteral("failed"), *failure);
    co_await std::move(failing);
}

} // namespace orbvane
