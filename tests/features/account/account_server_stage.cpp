/*
 * Starts a Python account server as a child process and talks to it through two files in a
 * temporary directory: one holds the rules, the other the request log. Both are written before the
 * start, and the port then comes from the first line the server prints. Without that line the port
 * stays 0.
 */
#include "tests/features/account/account_server_stage.h"

#include "tests/support/test_paths.h"

namespace orbvane::test {

AccountServerStage::AccountServerStage()
{
    _dir.write("rules.json", "{}");
    _dir.write("req.log", "");
    const QString script = QString::fromStdString(testsDir() + "/support/fake_account_server.py");
    _server.start("python3",
                  {script, "--port", "0", "--log", _dir.filePath("req.log"), "--rules", _dir.filePath("rules.json")});
    if (!_server.waitForReadyRead(60000))
        return;
    const QList<QByteArray> ready = _server.readLine().trimmed().split(' ');
    // For example, "ready 40123" gives port 40123; a missing or unreadable number converts to 0,
    // which counts as not started.
    if (ready.value(0) == "ready")
        _port = ready.value(1).toUShort();
}

AccountServerStage::~AccountServerStage()
{
    _server.terminate();
    _server.waitForFinished(5000);
}

QString AccountServerStage::base() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(_port);
}

BillingApiOptions AccountServerStage::options() const
{
    BillingApiOptions options{base(), base()};
    options.timeout = std::chrono::milliseconds(5000);
    return options;
}

void AccountServerStage::rules(const Json& rules)
{
    _dir.write("rules.json", QByteArray::fromStdString(rules.dump()));
}

QList<AccountServerStage::Json> AccountServerStage::requests() const
{
    QList<Json> lines;
    for (const QByteArray& line : _dir.read("req.log").split('\n')) {
        // An empty log still splits into one empty piece, and parsing that would throw.
        if (!line.isEmpty())
            lines.append(Json::parse(line.toStdString()));
    }
    return lines;
}

QStringList AccountServerStage::requestLines() const
{
    QStringList lines;
    for (const Json& request : requests())
        lines.append(
            QString::fromStdString(request["method"].get<std::string>() + " " + request["path"].get<std::string>()));
    return lines;
}

void AccountServerStage::clearLog()
{
    _dir.write("req.log", "");
}

} // namespace orbvane::test
