// api --api-bases URL,URL [--timeout-ms N] [--concurrent N] OPERATION [ARGS...]
// Runs one operation of the account client against the two bases given
// (the account server's, then the relay's) and prints its result as JSON
// with the server's keys (null for none), one line per call. A failure
// prints {"message","statusCode"} on stderr and exits 1.
#include "core/net/http_client.h"
#include "core/network/billing_api_exception.h"
#include "core/network/billing_api_service.h"
#include "core/util/json_qstring.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"

#include <QMap>
#include <QSet>

#include <functional>
#include <vector>

namespace orbvane::devtool::api_command {
namespace {

using Json = nlohmann::ordered_json;

// Turns one command line into calls on BillingApiService and prints what they return as JSON.
// apiCommand splits the words at the operation's name: parseApiOptions handles the options before
// it, and the matching row of the operations() table tells parseOperationArgs how to read what
// follows. The row's run function starts a coroutine, several at once under --concurrent, and
// runAll gathers a value or an exception from each. Bad usage leaves as a UsageError wherever it
// is noticed, even inside a coroutine, while a failed call becomes a JSON line on stderr and exit
// code 1.
const ArgTable kOptions{
    {"--api-bases", ArgKind::value, "URL,URL", true},
    {"--timeout-ms", ArgKind::value, "N"},
    {"--concurrent", ArgKind::value, "N"},
};
// The usage text is generated from kOptions, so kOptions has to stay above it: namespace-scope
// constants of one source file are initialised from top to bottom.
const CommandSyntax kSyntax{"api",
                            {Args::usage(kOptions) + " OPERATION [ARGS...]"},
                            "one operation of the account client (api --help lists them), its result as JSON; "
                            "--concurrent runs it N times at once"};

// An operation's words after its name: positional values, then options.
struct OperationArgs {
    QStringList positional;
    QMap<QString, QString> options;
    QSet<QString> flags;

    // Out of range gives an empty string, not an error. That is how emailCredentials called with
    // CLIENT alone passes an empty password.
    QString at(qsizetype i) const { return positional.value(i); }
    // Keeps "not given" (nullopt) apart from "given as an empty string", so a row can forward the
    // difference. Rows that don't need it add value_or(QString()).
    std::optional<QString> option(const QString& name) const
    {
        return options.contains(name) ? std::optional<QString>(options.value(name)) : std::nullopt;
    }
};

// One row of the operations() table: the word limits and option names steer parseOperationArgs,
// and run makes the call with the words it produced.
struct Operation {
    QString name;
    QString arguments; // the usage after the name
    qsizetype minPositional = 0;
    qsizetype maxPositional = 0; // -1: any number
    QStringList valueOptions{};
    QStringList flagOptions{};
    // The arguments are taken by value so that they live in the coroutine's frame while it is
    // suspended. The service is only referenced and must outlive the task.
    std::function<QCoro::Task<Json>(BillingApiService&, OperationArgs)> run;
};

Json toJson(const QString& text)
{
    return text;
}
// An absent text prints as null, while an empty one prints as "".
Json toJson(const std::optional<QString>& text)
{
    return text ? Json(*text) : Json();
}
Json toJson(const QStringList& texts)
{
    return texts;
}
Json toJson(bool flag)
{
    return flag;
}
Json toJson(const Json& json)
{
    return json;
}
// Takes any type with a toJson() member. The constraint keeps it out of the way for text, lists
// and bool, which the overloads above handle.
template <typename Record>
requires requires(const Record& r)
{
    r.toJson();
}
Json toJson(const Record& record)
{
    return record.toJson();
}
// In Qt 6 a QStringList fits this template too, but the plain overload above wins the tie. Without
// that overload this one would be chosen and fail to compile, as QString has no toJson().
template <typename Record>
Json toJson(const QList<Record>& records)
{
    // Starting from an explicit array makes an empty list print as [], where a default Json would
    // print null.
    auto list = Json::array();
    for (const auto& record : records)
        list.push_back(record.toJson());
    return list;
}

// The whole text has to be a decimal number: "12x", an empty string and a value beyond 64 bits all
// end in a UsageError naming WHAT. Negative numbers pass, so a caller with a lower bound checks it
// itself, as --concurrent does.
qint64 number(const QString& text, const char* what)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok)
        throw UsageError(QStringLiteral("%1 must be a number, not \"%2\"").arg(QLatin1String(what), text));
    return value;
}

// No entries give an empty list, which reportServerPings permits with its minimum of 0 words.
QList<std::pair<QString, qint64>> pings(const QStringList& entries)
{
    QList<std::pair<QString, qint64>> out;
    for (const QString& entry : entries) {
        // Splitting at the last "=" lets the ID contain one: "a=b=20" becomes the ID "a=b" and 20
        // ms.
        const qsizetype equals = entry.lastIndexOf(QLatin1Char('='));
        // Covers both a missing "=" (-1) and an empty ID (0, as in "=20"). An empty MS, as in
        // "a=", is refused by number().
        if (equals <= 0)
            throw UsageError(QStringLiteral("a ping is ID=MS, not \"%1\"").arg(entry));
        out.append({entry.left(equals), number(entry.mid(equals + 1), "MS")});
    }
    return out;
}

Json connections(const QString& text)
{
    // With exceptions turned off, malformed text yields a discarded value, for which is_array() is
    // false. Broken JSON and JSON of another shape therefore end in the same usage error.
    const Json list = Json::parse(text.toStdString(), nullptr, false);
    if (!list.is_array())
        throw UsageError("CONNECTIONS must be a JSON list");
    return list;
}

// Makes a row's run function from a call on the service, with the operation's words in reach as
// "a". The expression is evaluated inside the coroutine, so an exception from number(), pings() or
// connections() is stored in the task and surfaces in runAll. The call is a statement of its own,
// so the temporaries built for its arguments are gone before the co_await begins.
#define RESULT(expr)                                                                                                   \
    [](BillingApiService& api, [[maybe_unused]] OperationArgs a) -> QCoro::Task<Json> {                                \
        auto task = api.expr;                                                                                          \
        co_return toJson(co_await std::move(task));                                                                    \
    }
// Like RESULT, for operations that have no value to show: success prints null.
#define DONE(expr)                                                                                                     \
    [](BillingApiService& api, [[maybe_unused]] OperationArgs a) -> QCoro::Task<Json> {                                \
        auto task = api.expr;                                                                                          \
        co_await std::move(task);                                                                                      \
        co_return Json();                                                                                              \
    }

// The table behind parsing, dispatch and the --help list. It is built on first use and lives until
// the program ends, so the iterator apiCommand finds in it stays valid. An option has to appear in
// the row's usage text, in its option list and in its call: parseOperationArgs hands on only
// listed names, and a.option() yields nullopt for others.
const std::vector<Operation>& operations()
{
    // The words follow the command line's order, the call the service's parameter order, and these
    // can differ. registerDevice takes CLIENT NAME but passes the fingerprint between them, and
    // updateFsSettings passes the relay ahead of the locale although the usage shows it last.
    static const std::vector<Operation> table{
        {"fetchSystemMessage", "", 0, 0, {}, {}, RESULT(fetchSystemMessage())},
        {"getServers", "", 0, 0, {}, {}, RESULT(getServers())},
        {"reportServerPings", "ID=MS...", 0, -1, {}, {}, DONE(reportServerPings(pings(a.positional)))},
        {"getFsRelays", "", 0, 0, {}, {}, RESULT(getFsRelays())},
        {"getForceTunnel", "", 0, 0, {}, {}, RESULT(getForceTunnel())},
        {"getRuDomains", "", 0, 0, {}, {}, RESULT(getRuDomains())},
        {"getRuApps", "", 0, 0, {}, {}, RESULT(getRuApps())},
        {"registerDevice",
         "CLIENT NAME [--fingerprint F] [--platform P] [--secondary]",
         2,
         2,
         {"--fingerprint", "--platform"},
         {"--secondary"},
         RESULT(registerDevice(a.at(0), a.option("--fingerprint"), a.at(1), a.flags.contains("--secondary"),
                               a.option("--platform")))},
        {"getDeviceStatus", "CLIENT", 1, 1, {}, {}, RESULT(getDeviceStatus(a.at(0)))},
        {"provisionDeviceOnNode",
         "CLIENT NODE",
         2,
         2,
         {},
         {},
         RESULT(provisionDeviceOnNode(a.at(0), number(a.at(1), "NODE")))},
        {"reprovisionDevice", "CLIENT", 1, 1, {}, {}, RESULT(reprovisionDevice(a.at(0)))},
        {"getAccount", "CLIENT", 1, 1, {}, {}, RESULT(getAccount(a.at(0)))},
        {"updateFsSettings",
         "CLIENT [--fs-password P] [--ui-locale L] [--preferred-fs-relay H]",
         1,
         1,
         {"--fs-password", "--ui-locale", "--preferred-fs-relay"},
         {},
         RESULT(updateFsSettings(a.at(0), a.option("--fs-password"), a.option("--preferred-fs-relay"),
                                 a.option("--ui-locale")))},
        {"renameDevice",
         "CLIENT DEVICE NAME",
         3,
         3,
         {},
         {},
         RESULT(renameDevice(a.at(0), number(a.at(1), "DEVICE"), a.at(2)))},
        {"deleteDevice", "CLIENT DEVICE", 2, 2, {}, {}, DONE(deleteDevice(a.at(0), number(a.at(1), "DEVICE")))},
        {"deleteAccount", "CLIENT", 1, 1, {}, {}, DONE(deleteAccount(a.at(0)))},
        {"cabinetLoginUrl", "CLIENT", 1, 1, {}, {}, RESULT(cabinetLoginUrl(a.at(0)))},
        {"logout", "CLIENT", 1, 1, {}, {}, DONE(logout(a.at(0)))},
        {"setPassword", "CLIENT PASSWORD", 2, 2, {}, {}, DONE(setPassword(a.at(0), a.at(1)))},
        {"emailCredentials", "CLIENT [PASSWORD]", 1, 2, {}, {}, RESULT(emailCredentials(a.at(0), a.at(1)))},
        {"setContactEmail", "CLIENT EMAIL", 2, 2, {}, {}, DONE(setContactEmail(a.at(0), a.at(1)))},
        {"recoverBound", "CLIENT", 1, 1, {}, {}, RESULT(recoverBound(a.at(0)))},
        {"getWebDavConnections", "CLIENT", 1, 1, {}, {}, RESULT(getWebDavConnections(a.at(0)))},
        {"putWebDavConnections",
         "CLIENT CONNECTIONS-JSON",
         2,
         2,
         {},
         {},
         DONE(putWebDavConnections(a.at(0), connections(a.at(1))))},
        {"appLogin", "CLIENT EMAIL PASSWORD", 3, 3, {}, {}, RESULT(appLogin(a.at(0), a.at(1), a.at(2)))},
        {"createAccount",
         "CLIENT [--password P] [--username U]",
         1,
         1,
         {"--password", "--username"},
         {},
         RESULT(createAccount(a.at(0), a.option("--password").value_or(QString()),
                              a.option("--username").value_or(QString())))},
        {"suggestLogin", "", 0, 0, {}, {}, RESULT(suggestLogin())},
        {"linkIdentityByCode", "CLIENT CODE", 2, 2, {}, {}, RESULT(linkIdentityByCode(a.at(0), a.at(1)))},
        {"confirmLogin", "TOKEN", 1, 1, {}, {}, RESULT(confirmLogin(a.at(0)))},
        {"confirmContactChange", "TOKEN", 1, 1, {}, {}, RESULT(confirmContactChange(a.at(0)))},
        {"forgotPassword", "EMAIL", 1, 1, {}, {}, DONE(forgotPassword(a.at(0)))},
        {"resetPassword", "PASSWORD TOKEN", 2, 2, {}, {}, DONE(resetPassword(a.at(0), a.at(1)))},
        {"linkRequest",
         "CLIENT [--device-name N]",
         1,
         1,
         {"--device-name"},
         {},
         RESULT(linkRequest(a.at(0), a.option("--device-name").value_or(QString())))},
        {"linkOffer", "CLIENT", 1, 1, {}, {}, RESULT(linkOffer(a.at(0)))},
        {"linkPoll", "CODE SECRET", 2, 2, {}, {}, RESULT(linkPoll(a.at(0), a.at(1)))},
        {"linkInfo", "CODE", 1, 1, {}, {}, RESULT(linkInfo(a.at(0)))},
        {"linkClaim",
         "CLIENT CODE [--device-name N]",
         2,
         2,
         {"--device-name"},
         {},
         RESULT(linkClaim(a.at(0), a.at(1), a.option("--device-name").value_or(QString())))},
        {"linkApprove",
         "CLIENT CODE [--device-name N]",
         2,
         2,
         {"--device-name"},
         {},
         RESULT(linkApprove(a.at(0), a.at(1), a.option("--device-name").value_or(QString())))},
        {"linkReject", "CODE", 1, 1, {}, {}, DONE(linkReject(a.at(0)))},
    };
    return table;
}

#undef RESULT
#undef DONE

// Reads the words after the operation's name by the rules of its row and checks how many
// positional ones remain once the options are taken out.
OperationArgs parseOperationArgs(const Operation& operation, const QStringList& words)
{
    ArgTable table;
    for (const QString& name : operation.valueOptions)
        table.append({name, ArgKind::value, {}});
    for (const QString& name : operation.flagOptions)
        table.append({name, ArgKind::flag});
    // A positional value may itself start with dashes (a password).
    const Args parsed = Args::parse(words, table, Args::Order::mixedLoose);
    OperationArgs args;
    args.positional = parsed.words();
    // Only options that were given enter the map; that is what lets OperationArgs::option() report
    // the others as absent.
    for (const QString& name : operation.valueOptions)
        if (const auto value = parsed.optional(name))
            args.options.insert(name, *value);
    for (const QString& name : operation.flagOptions)
        if (parsed.flag(name))
            args.flags.insert(name);
    const qsizetype count = args.positional.size();
    // A maximum of -1 switches off the upper check. emailCredentials (1 to 2) accepts "C" and "C
    // P" but refuses no words or three, while reportServerPings (0, -1) accepts any number.
    if (count < operation.minPositional || (operation.maxPositional >= 0 && count > operation.maxPositional))
        throw UsageError(QStringLiteral("usage: api ... %1 %2").arg(operation.name, operation.arguments));
    return args;
}

struct ApiOptions {
    BillingApiOptions billing;
    int concurrent = 1;
};

// Reads the options before the operation's name.
ApiOptions parseApiOptions(const Args& args)
{
    ApiOptions options;
    if (const auto value = args.optional("--api-bases")) {
        // split() keeps empty parts, so "a," gives two parts with an empty second, and "a,b,c"
        // gives three. The check below refuses both.
        QStringList bases = value->split(QLatin1Char(','));
        if (bases.size() != 2 || bases[0].isEmpty() || bases[1].isEmpty())
            throw UsageError("--api-bases takes two bases: the account server's, then the relay's");
        // Trailing slashes are dropped, however many there are: "host/api//" becomes "host/api".
        for (QString& base : bases) {
            while (base.endsWith(QLatin1Char('/')))
                base.chop(1);
        }
        options.billing.accountBase = bases[0];
        options.billing.relayBase = bases[1];
    } else {
        throw UsageError("api needs --api-bases URL,URL");
    }
    // Without the option the timeout keeps the default that BillingApiOptions comes with.
    if (args.has("--timeout-ms"))
        options.billing.timeout = std::chrono::milliseconds(number(args.value("--timeout-ms"), "--timeout-ms"));
    if (args.has("--concurrent")) {
        options.concurrent = int(number(args.value("--concurrent"), "--concurrent"));
        // A count of 0 would start no call, print nothing and still exit 0, which would look like
        // success.
        if (options.concurrent < 1)
            throw UsageError("--concurrent needs 1 or more");
    }
    return options;
}

// Arguments are read as the operation starts: their errors are usage
// errors, the rest the operation's failures.
Json failureJson(const std::exception_ptr& failure)
{
    // Rethrowing is the way to get at the type inside an exception_ptr. The handlers for
    // particular types must stay ahead of std::exception, which would otherwise catch whatever
    // derives from it and lose the status code. UsageError is passed on, so a bad NODE found
    // inside a coroutine leaves the command like one found before it.
    try {
        std::rethrow_exception(failure);
    } catch (const UsageError&) {
        throw;
    } catch (const BillingApiException& error) {
        // The code is null when the failure carries none.
        return Json{{"message", error.message()},
                    {"statusCode", error.statusCode() ? Json(*error.statusCode()) : Json()}};
    } catch (const std::exception& error) {
        return Json{{"message", QString::fromUtf8(error.what())}, {"statusCode", nullptr}};
    }
}

// What became of one call. Test failure, not result: a null result is also what a successful DONE
// operation leaves.
struct Outcome {
    Json result;
    std::exception_ptr failure;
};

// Waits for the calls in the order they were started. QCoro tasks run from the moment they are
// created, so this loop does not hold the later ones back. The vector is taken by value so that
// the coroutine's own frame keeps the tasks alive across its suspensions.
QCoro::Task<QList<Outcome>> runAll(std::vector<QCoro::Task<Json>> calls)
{
    QList<Outcome> outcomes;
    for (auto& call : calls) {
        Outcome outcome;
        try {
            outcome.result = co_await std::move(call);
        } catch (...) {
            // Each failure is kept and the loop goes on, so one failing call does not hide the
            // outcomes of the rest.
            outcome.failure = std::current_exception();
        }
        outcomes.append(std::move(outcome));
    }
    co_return outcomes;
}

// Lists the operations straight from the table, so a new row shows up in the help without further
// work.
void printOperations(DevtoolContext& ctx)
{
    ctx.out() << kSyntax.usage() << "\noperations:\n";
    for (const Operation& operation : operations())
        ctx.out() << "  " << operation.name << (operation.arguments.isEmpty() ? "" : " ") << operation.arguments
                  << "\n";
}

int apiCommand(DevtoolContext& ctx, const QStringList& words)
{
    // Parsing has to stop at the operation's name, because options after it, such as --password,
    // are not in kOptions and belong to the row's own table.
    const Args parsed = Args::parse(words, kOptions, Args::Order::optionsFirst);
    const ApiOptions options = parseApiOptions(parsed);
    QStringList args = parsed.words();
    if (args.isEmpty())
        throw UsageError(kSyntax.usageText() + QStringLiteral("  (api --help lists them)"));
    const QString name = args.takeFirst();
    const auto found = std::find_if(operations().begin(), operations().end(),
                                    [&](const Operation& operation) { return operation.name == name; });
    if (found == operations().end())
        throw UsageError(QStringLiteral("unknown operation %1 (api --help lists them)").arg(name));
    // Done before any call is started, so a wrong number of words sends nothing.
    const OperationArgs operationArgs = parseOperationArgs(*found, args);

    // The client and the service are declared ahead of the tasks, which hold a reference to api
    // and must not outlive it.
    HttpClient http;
    BillingApiService api(http, options.billing);
    std::vector<QCoro::Task<Json>> calls;
    for (int i = 0; i < options.concurrent; ++i)
        calls.push_back(found->run(api, operationArgs));
    const QList<Outcome> outcomes = ctx.wait(runAll(std::move(calls)));
    // Nothing is printed until every call has ended. Results then go to stdout and failures to
    // stderr, each group in starting order.
    QStringList lines;
    QStringList failures;
    for (const Outcome& outcome : outcomes) {
        if (outcome.failure)
            failures.append(QString::fromStdString(failureJson(outcome.failure).dump()));
        else
            lines.append(QString::fromStdString(outcome.result.dump()));
    }
    for (const QString& line : std::as_const(lines))
        ctx.out() << line << "\n";
    for (const QString& failure : std::as_const(failures))
        ctx.err() << failure << "\n";
    // One failure is enough for exit code 1: with --concurrent 3 and one failed call there are two
    // lines on stdout, one on stderr, and 1.
    return failures.isEmpty() ? 0 : 1;
}

} // namespace

ORBVANE_DEVTOOL_COMMAND(kSyntax, apiCommand, printOperations);

} // namespace orbvane::devtool::api_command
