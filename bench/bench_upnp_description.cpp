// orbvane-bench-upnp-description [--write DIR]: reads generated router
// descriptions through the UPnP client's reader and prints, per input, its
// size, the best time of three reads, what was kept and the process's peak
// memory after it. The inputs are the hostile shapes a LAN device can send
// within the client's 256 KiB read limit: an entity bomb (a document type
// whose entities expand 4096-fold, referenced from 30 levels deep), 63,000
// unclosed nested elements with text, and a normal description. Goal: each
// hostile input refused, and the peak under 300 MB. With --write the inputs
// are written into DIR instead (for `orbvane-devtool upnp description
// --file` under `ulimit -v`).
#include "core/selfserver/upnp_client.h"
#include "core/selfserver/upnp_description.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

using orbvane::UpnpDescription;

constexpr int kRuns = 3;
constexpr long kGoalKb = 300 * 1024;

const QByteArray kServices = "<serviceList><service><serviceType>urn:schemas-upnp-org:service:WANIPConnection:1"
                             "</serviceType><controlURL>/ctl</controlURL></service></serviceList>";

QByteArray entityBomb()
{
    const QByteArray head = "<?xml version=\"1.0\"?><!DOCTYPE root [<!ENTITY a \"" + QByteArray(64, 'x') +
                            "\"><!ENTITY b \"" + QByteArray("&a;").repeated(64) + "\">]><root>" +
                            QByteArray("<d>").repeated(30);
    const qsizetype references = (124 * 1024 - head.size() - 400) / 3;
    return head + QByteArray("&b;").repeated(references) + QByteArray("</d>").repeated(30) + "<device>" + kServices +
           "</device></root>";
}

QByteArray deepNesting()
{
    return QByteArray("<a>x").repeated(252 * 1024 / 4);
}

QByteArray normal()
{
    return "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device><deviceType>"
           "urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType><deviceList><device>" +
           kServices + "</device></deviceList></device></root>";
}

long peakKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const struct {
        const char* name;
        QByteArray body;
        bool hostile;
    } inputs[] = {
        {"entity-bomb", entityBomb(), true},
        {"deep-nesting", deepNesting(), true},
        {"normal", normal(), false},
    };
    const QStringList args = app.arguments();
    if (const qsizetype at = args.indexOf(QStringLiteral("--write")); at >= 0) {
        const QDir dir(args.value(at + 1, QStringLiteral(".")));
        for (const auto& input : inputs) {
            QFile file(dir.filePath(QString::fromLatin1(input.name) + QStringLiteral(".xml")));
            if (!file.open(QIODevice::WriteOnly) || file.write(input.body) != input.body.size())
                return 1;
        }
        return 0;
    }
    bool met = true;
    std::printf("%-14s %9s %10s %-10s %12s\n", "input", "bytes", "best ms", "read", "peak MB");
    for (const auto& input : inputs) {
        Q_ASSERT(input.body.size() <= orbvane::UpnpClient::kMaxAnswerBytes);
        double best = std::numeric_limits<double>::max();
        bool refused = false;
        for (int run = 0; run < kRuns; ++run) {
            QElapsedTimer timer;
            timer.start();
            const auto services = UpnpDescription::services(input.body);
            best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
            refused = !services;
        }
        met = met && refused == input.hostile;
        std::printf("%-14s %9lld %10.2f %-10s %12.1f\n", input.name, static_cast<long long>(input.body.size()), best,
                    refused ? "refused" : "services", double(peakKb()) / 1024);
    }
    met = met && peakKb() < kGoalKb;
    std::printf("goal (hostile inputs refused, peak under 300 MB): %s\n", met ? "met" : "MISSED");
    return met ? 0 : 1;
}
