#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <chrono>

namespace orbvane {

// Where the reachability probes go and how long they wait. The defaults are
// the app's; the developer tool and the tests point every target at local
// stand-ins.
struct ProbeSettings {
    using Target = QPair<QString, int>; // host, port

    // The engine's SOCKS probe inbounds: the tunnel's own route on
    // mainPort, alternative i on altBasePort + i.
    QString probeHost = QStringLiteral("127.0.0.1");
    int mainPort = 10809;
    int altBasePort = 10810;
    // A connectivity check answering GET /generate_204 with 204; the name
    // travels inside the SOCKS request, so the far side resolves it.
    Target http204{QStringLiteral("connectivitycheck.gstatic.com"), 80};
    // Telegram data centres, tried in this order.
    QList<Target> messengerTargets{{QStringLiteral("149.154.167.50"), 443},
                                   {QStringLiteral("149.154.175.50"), 443},
                                   {QStringLiteral("91.108.56.130"), 443}};
    // Foreign resolvers (either answering means foreign traffic flows) and
    // a large domestic site, for telling whitelist mode apart.
    QList<Target> foreignTargets{{QStringLiteral("1.1.1.1"), 443}, {QStringLiteral("8.8.8.8"), 443}};
    Target domesticTarget{QStringLiteral("vk.com"), 443};
    // Offered by the messenger probe only to a SOCKS server that asks for
    // user name and password (the engine's inbounds do not).
    // The home screen's check that the network itself works: an HTTPS GET
    // answered 204 (or 200) within internetLimit.
    QString internetCheckUrl = QStringLiteral("https://www.gstatic.com/generate_204");
    std::chrono::milliseconds internetLimit{4000};

    QString socksUser = QStringLiteral("orbvane");
    QString socksPassword = QStringLiteral("wextu");

    std::chrono::milliseconds localConnectLimit{2000};
    std::chrono::milliseconds greetingLimit{3000};
    std::chrono::milliseconds answerLimit{6000};
    std::chrono::milliseconds messengerLimit{4000};
    std::chrono::milliseconds reachLimit{4000};
};

} // namespace orbvane
