// The relay stand-in: relay_standin --port N --cert PEM --key PEM
// [--ice-servers JSON] [--no-turn] [--hostile] [--log FILE]. Prints {"port":N} once listening and
// serves until terminated.
#include "tests/support/relay_standin/relay_standin.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <csignal>
#include <cstdio>

// Options are parsed and the relay is listening before anything is printed, so whoever reads the
// port line can connect at once. A failed listen returns 1 with no such line.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({{"port", "port to listen on", "N", "0"},
                       {"cert", "certificate PEM", "PEM"},
                       {"key", "private key PEM", "PEM"},
                       {"ice-servers", "JSON array answered to turn signals", "JSON", "[]"},
                       {"no-turn", "leave turn signals unanswered"},
                       {"hostile", "also send request heads posted to /fs-inject/TOKEN/DEVICE as they are"},
                       {"log", "JSON log lines go here instead of stderr", "FILE"}});
    parser.process(app);
    orbvane::RelayStandin::Options options{
        .port = static_cast<quint16>(parser.value("port").toUInt()),
        .certFile = parser.value("cert"),
        .keyFile = parser.value("key"),
        .iceServers = nlohmann::json::parse(parser.value("ice-servers").toStdString(), nullptr, false),
        .noTurn = parser.isSet("no-turn"),
        .hostile = parser.isSet("hostile"),
        .logFile = parser.value("log"),
    };
    // Parsing runs with exceptions off, so malformed JSON gives a discarded value; that and any
    // other non-array become an empty list.
    if (!options.iceServers.is_array())
        options.iceServers = nlohmann::json::array();
    orbvane::RelayStandin relay(options);
    if (!relay.listen()) {
        std::fprintf(stderr, "cannot listen on port %u\n", options.port);
        return 1;
    }
    std::signal(SIGTERM, [](int) { QCoreApplication::quit(); });
    // With port 0 the system picks a free port, so this prints the bound one, not the option. The
    // flush is needed because stdout into a pipe is buffered and app.exec() does not return until
    // shutdown.
    std::printf("{\"port\":%u}\n", relay.port());
    std::fflush(stdout);
    return app.exec();
}
