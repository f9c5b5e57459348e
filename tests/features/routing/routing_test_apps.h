#pragma once

// The runner's answers the per-app routing and split-tunnelling tests play:
// application lists as "getInstalledApps" gives them.
#include "core/app/core_graph.h"
#include "core/routing/default_server_notifier.h"
#include "core/routing/split_tunnel_config.h"
#include "core/vpn/installed_app.h"
#include "core/vpn/vpn_status_notifier.h"
#include "features/container/app_container.h"
#include "tests/support/fake_runner.h"
#include "tests/support/run_task.h"

#include <QTest>

#include <gtest/gtest.h>

#include <QStringList>
#include <QVariantList>

#include <chrono>

namespace orbvane::test {

inline QVariantMap appEntry(const InstalledApp& app)
{
    return QVariantMap{{QStringLiteral("packageName"), app.packageName},
                       {QStringLiteral("appName"), app.appName},
                       {QStringLiteral("uid"), app.uid},
                       {QStringLiteral("isSystem"), false}};
}

// The answer listing APPS, after DELAY.
inline FakeRunnerAnswer appsAnswer(const QList<InstalledApp>& apps,
                                   std::chrono::milliseconds delay = std::chrono::milliseconds(0))
{
    QVariantList list;
    for (const InstalledApp& app : apps)
        list.append(appEntry(app));
    FakeRunnerAnswer answer = FakeRunnerAnswer::reply(list);
    answer.delay = delay;
    return answer;
}

// Three desktop applications by their executables, as the runner names them.
inline const QList<InstalledApp>& deskApps()
{
    static const QList<InstalledApp> apps{
        {"zeal", "Zeal", 4101}, {"anki", "Anki", 4102}, {"gimp-2.10", "GNU Image Manipulation Program", 4103}};
    return apps;
}

// A connected tunnel on a default server that a re-apply restarts: the
// runner answers the stop and the new start.
inline void connectScriptedTunnel(AppContainer& container, FakeRunner& runner)
{
    runTask(container.graph().defaultServerId().set(QStringLiteral("__direct__")));
    runner.script("stopVpn", FakeRunnerAnswer::reply(QVariant()));
    runner.script("prepare", FakeRunnerAnswer::reply(true));
    runner.script("startVpn", FakeRunnerAnswer::reply(true));
    runner.pushStatus(QStringLiteral("connected"));
    ASSERT_TRUE(
        QTest::qWaitFor([&container] { return container.graph().vpnStatus().state() == VpnState::connected; }, 10000));
}

} // namespace orbvane::test
