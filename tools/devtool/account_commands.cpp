// The account screens' logic over --prefs and an account server
// (--api-bases), one JSON object a run (qr-link run: one line a change):
//   account view
//   account ACTION [ARGS] [--answer TEXT|--dismiss|--yes|--no]
//   account random-password N
//   qr-link parse TEXT | qr-link code-error TEXT
//   qr-link run --mode signIn|addDevice [--tick-ms N] [--poll-ms N]
//               [--scan TEXT@MS]... [--approve yes|no|dismiss] --for MS
//   confirm-login [--contact] [--token T]
//   reset-password [--token T] [--email E] [--pushed] send EMAIL | reset [CODE] PASSWORD
//   account-menu entries | account-menu choose VALUE [--answer yes|no]
// The same view-models the pages bind, with their questions answered from
// the options. Passwords are never printed: "password" only says whether
// the slot stores one.
#include "channel/in_process_messenger.h"
#include "core/app/account_records.h"
#include "core/app/core_services.h"
#include "core/diagnostics/error_reporter.h"
#include "core/network/billing_api_exception.h"
#include "core/storage/keychain_factory.h"
#include "core/storage/preference_store.h"
#include "core/storage/routing_repository.h"
#include "core/util/json_qstring.h"
#include "core/util/qt_timer_source.h"
#include "features/account/account_menu_button.h"
#include "features/account/account_site.h"
#include "features/account/confirm_login_screen.h"
#include "features/account/credential_check.h"
#include "features/account/premium_screen.h"
#include "features/account/qr_link_screen.h"
#include "features/account/random_password.h"
#include "features/account/reset_password_screen.h"
#include "features/container/app_container.h"
#include "features/servers/still_frame_source.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/support/doubles/recording_account_questions.h"
#include "tests/support/fake_runner.h"
#include "tests/support/screens/recording_platform.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"
#include "tools/devtool/screen_options.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace orbvane::devtool::account_commands {
namespace {

using Json = nlohmann::ordered_json;

// An empty text becomes JSON null, so a reader of the output tests one value for "nothing there"
// and the key is still present.
Json textOrNull(const QString& text)
{
    return text.isEmpty() ? Json() : Json(text);
}

// Prints what keyOrText gives rather than a finished sentence of the page; empty becomes null as
// in textOrNull.
Json shownOrNull(const ShownText& text)
{
    return text.isEmpty() ? Json() : Json(text.keyOrText());
}

// dump without an indent keeps the object on one line, which the one-object-a-line output needs.
// The flush lets a reader follow a timed qr-link run while it is still going.
void print(DevtoolContext& ctx, const Json& line)
{
    ctx.out() << QString::fromStdString(line.dump()) << "\n";
    ctx.out().flush();
}

// Waits by a timer instead of sleeping, so the thread's event loop can go on delivering ticks,
// replies and signals meanwhile. The timer lives in the coroutine's frame until the wait is over.
QCoro::Task<void> pause(int ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

// The app's container over --prefs and --keychain, its account server at
// --api-bases (none: every request fails as unreachable) and no runner.
class AccountToolApp {
public:
    // The core is built first, from options(), so a call without --prefs throws before anything
    // else exists. The messenger's two ends are split here: the fake runner gets the platform end
    // and the container the app end.
    AccountToolApp(DevtoolContext& ctx, const std::optional<QString>& apiBases)
        : _core(options(ctx, apiBases)), _runner(_messenger.platformEnd())
    {
        _reporter = std::make_unique<ErrorReporter>(_core.clock(), _timers);
        _container = std::make_unique<AppContainer>(_core, _messenger.appEnd(), *_reporter, _timers);
        _container->setRunsForegroundSession(false);
        auto platform = std::make_unique<test::RecordingPlatform>();
        // The plain pointer is taken before the ownership moves into the container. It is for
        // reading the recorded calls afterwards and must not be used once the container is gone.
        _platform = platform.get();
        _container->setPlatform(std::move(platform));
    }
    // The container goes first, while the core, messenger, reporter and timers it was built with
    // are still alive.
    ~AccountToolApp() { _container.reset(); }

    AppContainer& container() { return *_container; }
    CoreServices& core() { return _core; }
    const AppLocalizations& texts() const { return _texts; }
    test::RecordingPlatform& platform() { return *_platform; }
    TimerSource& timers() { return _timers; }

    // Waits for the account record and the device status (either may fail).
    void load(DevtoolContext& ctx)
    {
        // Two separate try blocks: a failed account record must not keep the device status from
        // being asked for, and neither failure ends the command.
        try {
            ctx.wait(_container->accounts().activeAccount().future());
        } catch (const std::exception&) {
            // The view shows the failure.
        }
        try {
            ctx.wait(_container->accounts().deviceStatus().future());
        } catch (const std::exception&) {
            // Without a device status the view has no device id.
        }
    }

private:
    // Static because it runs in the initialiser of _core, when no other member has been built yet.
    static CoreServices::Options options(DevtoolContext& ctx, const std::optional<QString>& apiBases)
    {
        if (ctx.prefsPath.isEmpty())
            throw UsageError("the account commands need --prefs FILE");
        CoreServices::Options options;
        options.paths = ctx.paths();
        options.preferences = std::make_unique<PreferenceStore>(ctx.prefsPath);
        options.keychain = createKeychain(ctx.keychainKind, ctx.paths().secretsDir());
        // With a fixed time the core gets a clock that stands at that moment, so output that
        // depends on the time can be repeated. Otherwise the clock option is left as it was.
        if (ctx.fixedNowMs)
            options.clock = std::make_unique<ManualClock>(*ctx.fixedNowMs);
        // Without --api-bases both addresses point at the local machine, so a run that names no
        // server never reaches a real one.
        options.billing =
            apiBases ? ScreenOptions::parseApiBases(*apiBases)
                     : BillingApiOptions{QStringLiteral("http://127.0.0.1:1"), QStringLiteral("http://127.0.0.1:1")};
        return options;
    }

    // The order of these members matters. _runner is built from _messenger, and the reporter and
    // container are built from members above them; since members are destroyed in reverse,
    // whatever the container uses has to stay declared before it.
    CoreServices _core;
    InProcessMessenger _messenger;
    test::FakeRunner _runner;
    QtTimerSource _timers;
    std::unique_ptr<ErrorReporter> _reporter;
    std::unique_ptr<AppContainer> _container;
    test::RecordingPlatform* _platform = nullptr;
    // Fixed to English, so the words in the output do not depend on the desktop's language.
    AppLocalizations _texts = lookupAppLocalizations(LocaleTag::parse(u"en"));
};

// --- account ------------------------------------------------------------------

const ArgTable kAccountOptions{
    {"--api-bases", ArgKind::value, "URL,URL"},
    {"--answer", ArgKind::value, "TEXT"},
    {"--dismiss", ArgKind::flag},
    {"--yes", ArgKind::flag},
    {"--no", ArgKind::flag},
    {"--login", ArgKind::value, "L"},
    {"--password", ArgKind::value, "P"},
};

// Shown for every malformed account call. The list of actions here is kept by hand and has to
// follow the chain of branches in runAction.
const char* const kAccountUsage =
    "usage: account view | account random-password N | account ACTION [ARGS] [--answer TEXT|--dismiss|--yes|--no] "
    "with ACTION qr-login, set-email, email-creds, cabinet, login LOGIN PASSWORD, code CODE, create [--login L] "
    "--password P, recover, rename-device ID NAME, delete-device ID, delete-this-device, logout, delete-account";

// Turns the page's state into the object that "account view" prints. All keys are written in every
// state, with null or an empty list where the view has nothing, and the ordered JSON type keeps
// them in the order they are set here.
Json viewJson(const PremiumView& view)
{
    static const char* const kStates[] = {"loading", "error", "none", "account"};
    Json devices = Json::array();
    for (const PremiumDeviceView& device : view.devices)
        devices.push_back({{"title", device.title}, {"subtitle", device.subtitle}});
    Json json;
    // The content's number picks the word, so kStates must have the same order and length as that
    // enum: 0 prints "loading", 3 prints "account". A new enum value needs a new word in the
    // table.
    json["state"] = kStates[int(view.content)];
    json["login"] = textOrNull(view.login);
    json["contact"] = textOrNull(view.contact);
    json["passwordRow"] = view.passwordRow ? Json(view.passwordRow->keyOrText()) : Json();
    json["devices"] = devices;
    json["deviceId"] = view.deviceId ? Json(*view.deviceId) : Json();
    return json;
}

// Takes a whole decimal number and nothing else: "12" gives 12, while "12x" and an empty word
// throw. The range is not checked here, so a negative number passes. The count of random-password
// is read with it too.
qint64 idOf(const QString& word)
{
    bool ok = false;
    const qint64 id = word.toLongLong(&ok);
    if (!ok)
        throw UsageError(QStringLiteral("not a device id: %1").arg(word));
    return id;
}

// The id of the first device marked as current, or nothing when the list is empty or marks none.
// It reads the view as it stands, so the device list has to be loaded before.
std::optional<qint64> currentDeviceId(const PremiumView& view)
{
    for (const PremiumDeviceView& device : view.devices) {
        if (device.current)
            return device.id;
    }
    return std::nullopt;
}

// Runs ACTION on the model; throws UsageError for one it does not know.
QCoro::Task<void> runAction(PremiumScreenModel& model, test::RecordingAccountQuestions& dialogs, AppLocalizations texts,
                            QString action, QStringList words, Args args)
{
    // Checks the words after ACTION, with the options already taken out. The count must match
    // exactly: "login ann" throws because login needs two words, and "logout now" throws because
    // logout takes none. Each branch calls it before it indexes into words.
    auto need = [&words](int count) {
        if (words.size() != count)
            throw UsageError(kAccountUsage);
    };
    if (action == QLatin1String("qr-login")) {
        need(0);
        co_await model.showLoginQr();
    } else if (action == QLatin1String("set-email")) {
        need(0);
        co_await model.setEmail();
    } else if (action == QLatin1String("email-creds")) {
        need(0);
        co_await model.emailCredentials();
    } else if (action == QLatin1String("cabinet")) {
        need(0);
        co_await model.openCabinet();
    } else if (action == QLatin1String("login")) {
        need(2);
        // The model is not handed the login and password directly. They go into the script of the
        // recording dialogs first, because the model gets its answers from there once loginAsOther
        // runs; set after the call they would come too late.
        const CredentialCheck check = CredentialCheck::forLogin(texts, words[0], words[1]);
        dialogs.script().credentials = check.credentials;
        co_await model.loginAsOther();
    } else if (action == QLatin1String("code")) {
        need(1);
        // The code from the command line takes the place of an --answer given in the same call.
        dialogs.script().answer = words[0];
        co_await model.linkByCode();
    } else if (action == QLatin1String("create")) {
        need(0);
        // The password is fetched as a required option and the login as one that may be left out.
        // As with login, the checked credentials are scripted before the model starts.
        const CredentialCheck check =
            CredentialCheck::forNewAccount(texts, args.value("--login"), args.required("--password", kAccountUsage));
        dialogs.script().credentials = check.credentials;
        co_await model.createAccount();
    } else if (action == QLatin1String("recover")) {
        need(0);
        co_await model.recoverBoundAccount();
    } else if (action == QLatin1String("rename-device")) {
        need(2);
        // The new name is the scripted answer, while the id goes to the model as an argument:
        // "rename-device 7 Laptop" renames device 7 with "Laptop" as the answer.
        dialogs.script().deviceName = words[1];
        co_await model.renameDevice(idOf(words[0]));
    } else if (action == QLatin1String("delete-device")) {
        need(1);
        co_await model.deleteDevice(idOf(words[0]));
    } else if (action == QLatin1String("delete-this-device")) {
        need(0);
        // Uses the view that accountCommand loaded before. If that load failed or no listed device
        // is marked as current, there is no id to delete and the command stops here without
        // calling the model.
        const std::optional<qint64> current = currentDeviceId(model.state());
        if (!current)
            throw UsageError("the account lists no current device");
        co_await model.deleteCurrentDevice(*current);
    } else if (action == QLatin1String("logout")) {
        need(0);
        co_await model.logout();
    } else if (action == QLatin1String("delete-account")) {
        need(0);
        co_await model.deleteAccount();
    } else {
        // An unknown action is noticed only here, after the app has been built and loaded, so it
        // needs --prefs to get this far.
        throw UsageError(kAccountUsage);
    }
}

// Runs one action from start to end: parse the options, script the answers, build the model, load
// the account, run the action, then read the results back from the dialogs, the repository and the
// platform. A failure the model keeps in its state is printed under "error" and the command still
// returns 0.
int accountCommand(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kAccountOptions);
    if (args.words().isEmpty())
        throw UsageError(kAccountUsage);
    const QString action = args.words().first();
    // Handled before the app is built, so it needs neither --prefs nor an account server. A count
    // of 0 or below prints nothing. The output is plain lines, one password each, not JSON.
    if (action == QLatin1String("random-password")) {
        if (args.words().size() != 2)
            throw UsageError(kAccountUsage);
        const qint64 count = idOf(args.words()[1]);
        for (qint64 i = 0; i < count; ++i)
            ctx.out() << randomPassword() << "\n";
        return 0;
    }
    AccountToolApp app(ctx, args.optional("--api-bases"));
    test::RecordingAccountQuestions::Script script;
    script.answer = args.optional("--answer");
    script.dismiss = args.flag("--dismiss");
    // The answer is set only when one of the two flags is given; otherwise the script keeps its
    // own default. If both are given, --yes wins, since its flag alone decides the value.
    if (args.flag("--yes") || args.flag("--no"))
        script.yes = args.flag("--yes");
    test::RecordingAccountQuestions dialogs(script);
    PremiumScreenModel model(premiumScreenModelDeps(app.container()), dialogs, app.texts(), accountSiteFallbackPage());
    ShownText lastSnack;
    // Keeps only the newest snack: if an action shows two, the JSON has the second.
    model.setSnackSink([&lastSnack](const ShownText& text) { lastSnack = text; });
    ctx.wait(model.start());
    // Loading comes before the action, because actions such as delete-this-device work on the
    // loaded view. The model is started first, so it is already running when the answers arrive.
    app.load(ctx);
    if (action == QLatin1String("view")) {
        if (args.words().size() != 1)
            throw UsageError(kAccountUsage);
        print(ctx, viewJson(model.state()));
        return 0;
    }
    // mid(1) drops the action's own word, so runAction counts and indexes the arguments from 0.
    ctx.wait(runAction(model, dialogs, app.texts(), action, args.words().mid(1), args));
    ctx.flush();
    // The password, tokens and e-mail below come from the repository and not from the model, so
    // the output shows what the account slot holds after the action.
    RoutingRepository& routing = app.container().core().routing();
    const std::optional<test::RecordingAccountQuestions::Shown> dialog = dialogs.lastShown();
    const std::optional<QString> password = ctx.wait(routing.getAccountPassword());
    const std::optional<QString> access = ctx.wait(routing.getAccessToken());
    const std::optional<QString> refresh = ctx.wait(routing.getRefreshToken());
    const QList<QVariantList> opened = app.platform().callsOf(QStringLiteral("openUrl"));
    Json json;
    json["error"] = shownOrNull(model.state().error);
    json["snack"] = shownOrNull(lastSnack);
    json["dialog"] = dialog ? Json(dialog->titleKey) : Json();
    // Null both when no dialog was shown and when the shown one has no text; "dialog" above tells
    // the two apart.
    json["dialogText"] = dialog && !dialog->text.isEmpty() ? Json(dialog->text) : Json();
    json["qr"] = dialogs.qr() ? Json{{"payload", dialogs.qr()->payload}, {"caption", dialogs.qr()->caption.keyOrText()}}
                              : Json();
    // Only the last opened address is printed, taken from the first argument of the recorded call.
    // value(0) gives an empty variant rather than failing if the call has no arguments.
    json["opened"] = opened.isEmpty() ? Json() : Json(opened.last().value(0).toUrl().toString());
    json["email"] = textOrNull(routing.getAccountEmail().value_or(QString()));
    // An empty stored password counts as none, so the field is either the word "stored" or null.
    json["password"] = password && !password->isEmpty() ? Json("stored") : Json();
    // True as soon as one of the two tokens is present and not empty. The tokens themselves are
    // not printed.
    json["tokens"] = (access && !access->isEmpty()) || (refresh && !refresh->isEmpty());
    json["slot"] = routing.getOrCreateClientId();
    print(ctx, json);
    return 0;
}

// --- qr-link --------------------------------------------------------------------

const ArgTable kQrLinkRunOptions{
    {"--api-bases", ArgKind::value, "URL,URL"}, {"--mode", ArgKind::value, "signIn|addDevice", true},
    {"--tick-ms", ArgKind::value, "N"},         {"--poll-ms", ArgKind::value, "N"},
    {"--scan", ArgKind::list, "TEXT@MS"},       {"--approve", ArgKind::value, "yes|no|dismiss"},
    {"--for", ArgKind::value, "MS", true},
};

const char* const kQrLinkUsage = "usage: qr-link parse TEXT | qr-link code-error TEXT | qr-link run --mode "
                                 "signIn|addDevice [--tick-ms N] [--poll-ms N] [--scan TEXT@MS]... "
                                 "[--approve yes|no|dismiss] --for MS [--api-bases URL,URL]";

// One --scan option: the text to hand to the model and when, in milliseconds on the clock that
// qrLinkRun starts.
struct ScheduledScan {
    qint64 atMs = 0;
    QString text;
};

// Splits at the last @, so the text may hold one itself: "a@b@500" is "a@b" at 500 ms. Without an
// @ the time becomes -1 and the word is refused, as are a negative time and one that is not a
// number.
ScheduledScan scanOf(const QString& word)
{
    const qsizetype at = word.lastIndexOf(u'@');
    bool ok = false;
    const qint64 ms = at < 0 ? -1 : word.mid(at + 1).toLongLong(&ok);
    if (!ok || ms < 0)
        throw UsageError(QStringLiteral("--scan takes TEXT@MS: %1").arg(word));
    return {ms, word.left(at)};
}

// Plays the linking page against the real clock. The model's own timers drive it, each change is
// printed as a line with its time, and the loop at the end feeds in the scans until the model
// closes or the --for time is over.
int qrLinkRun(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kQrLinkRunOptions);
    // The marked options are those with true in the table, --mode and --for. They are checked
    // before the app is built.
    args.requireMarked("qr-link run");
    const QString modeWord = args.value("--mode");
    if (modeWord != QLatin1String("signIn") && modeWord != QLatin1String("addDevice"))
        throw UsageError(kQrLinkUsage);
    const QrLinkMode mode = modeWord == QLatin1String("signIn") ? QrLinkMode::signIn : QrLinkMode::addDevice;
    AccountToolApp app(ctx, args.optional("--api-bases"));
    test::RecordingAccountQuestions::Script script;
    const QString approve = args.value("--approve", QStringLiteral("dismiss"));
    // "yes" sets yes, "dismiss" sets dismiss, and "no" leaves both false. Without --approve the
    // question is dismissed.
    script.dismiss = approve == QLatin1String("dismiss");
    script.yes = approve == QLatin1String("yes");
    test::RecordingAccountQuestions dialogs(script);
    // A still frame source stands where the page has its camera; scanned texts come from --scan
    // instead. The two numbers are the tick and the poll interval in milliseconds, which a test
    // can shorten to make the run faster.
    QrLinkModel model(mode, qrLinkModelDeps(app.container()), dialogs, std::make_unique<StillFrameSource>(),
                      app.timers(), app.texts(), {args.number("--tick-ms", 1000), args.number("--poll-ms", 2000)});
    QElapsedTimer clock;
    clock.start();
    Json last;
    auto report = [&] {
        const QrLinkView& view = model.state();
        Json line;
        line["secondsLeft"] = view.secondsLeft;
        line["code"] = view.code ? Json(*view.code) : Json();
        line["result"] = shownOrNull(view.result);
        line["error"] = shownOrNull(view.error);
        // The time is left out of this comparison; with it every line would differ and repeated
        // states would be printed again. last starts as null, so the first state reported is
        // always printed.
        if (line == last)
            return;
        last = line;
        // Starts with "t" alone and then adds the state, so the time is the first key of the line.
        Json stamped{{"t", clock.elapsed()}};
        stamped.update(line);
        print(ctx, stamped);
    };
    bool closed = false;
    model.setSnackSink([&ctx, &clock](const ShownText& text) {
        print(ctx, {{"t", clock.elapsed()}, {"snack", text.keyOrText()}});
    });
    model.setCloseSink([&](std::optional<AppLoginResult> result) {
        // Ends the loop below. The line is printed even without a login result, with "closed" as
        // null.
        closed = true;
        print(ctx, {{"t", clock.elapsed()}, {"closed", result ? Json(result->accountEmail) : Json()}});
    });
    // Connected before start(), as are the two sinks above, so changes made while the model starts
    // are printed too.
    QObject::connect(&model, &NotifierBase::changed, report);
    QList<ScheduledScan> scans;
    for (const QString& word : args.list("--scan"))
        scans.append(scanOf(word));
    // The loop looks only at the first entry, so the list must be in order of time, whatever order
    // the options came in. Scans with the same time have no fixed order between them.
    std::sort(scans.begin(), scans.end(), [](const auto& a, const auto& b) { return a.atMs < b.atMs; });
    const qint64 until = args.number("--for", 0);
    model.start();
    while (!closed && clock.elapsed() < until) {
        // Takes one scan a round and skips the pause, so several that are due go in one after
        // another. A scan set later than --for is never played: with --scan A@100 --for 50 the
        // loop ends first.
        if (!scans.isEmpty() && clock.elapsed() >= scans.first().atMs) {
            const ScheduledScan scan = scans.takeFirst();
            // Switches tabs before the text is passed on.
            model.setTab(1);
            // Not waited for: the countdown, the polls and later scans go on while this text is
            // being handled, and its outcome shows up through the lines printed by report and the
            // sinks.
            ErrorReporter::runDetached(model.detect(scan.text));
            continue;
        }
        // Gives the model's timers and replies a chance to run. The short wait also sets how soon
        // a due scan or a close is noticed.
        ctx.wait(pause(5));
    }
    return 0;
}

// "run" has options of its own and parses them itself. The other two forms take exactly one text
// and work without the app, so they need no --prefs.
int qrLinkCommand(DevtoolContext& ctx, const QStringList& args)
{
    if (args.isEmpty())
        throw UsageError(kQrLinkUsage);
    if (args[0] == QLatin1String("run"))
        return qrLinkRun(ctx, args.mid(1));
    if (args.size() != 2)
        throw UsageError(kQrLinkUsage);
    if (args[0] == QLatin1String("parse")) {
        const std::optional<QString> code = QrLinkModel::parseLink(args[1]);
        print(ctx, {{"code", code ? Json(*code) : Json()}});
        return 0;
    }
    if (args[0] == QLatin1String("code-error")) {
        const AppLocalizations texts = lookupAppLocalizations(LocaleTag::parse(u"en"));
        print(ctx, {{"text", QrLinkModel::codeError(texts, args[1]).keyOrText()}});
        return 0;
    }
    throw UsageError(kQrLinkUsage);
}

// --- confirm-login and reset-password ---------------------------------------------

const ArgTable kConfirmOptions{
    {"--api-bases", ArgKind::value, "URL,URL"}, {"--contact", ArgKind::flag}, {"--token", ArgKind::value, "T"}};

// Takes options only, so a stray word is refused rather than ignored. The confirmation is waited
// for to its end before the state is printed, and its outcome is read from "status", not from the
// exit code, which is 0 either way.
int confirmLoginCommand(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kConfirmOptions);
    if (!args.words().isEmpty())
        throw UsageError("usage: confirm-login [--contact] [--token T] [--api-bases URL,URL]");
    AccountToolApp app(ctx, args.optional("--api-bases"));
    ConfirmLoginModel model(confirmLoginModelDeps(app.container()), args.optional("--token"), args.flag("--contact"),
                            app.texts());
    ctx.wait(model.confirm());
    ctx.flush();
    // The message as the page shows it.
    print(ctx, {{"status", model.state().status}, {"message", model.state().message.text}});
    return 0;
}

const ArgTable kResetOptions{{"--api-bases", ArgKind::value, "URL,URL"},
                             {"--token", ArgKind::value, "T"},
                             {"--email", ArgKind::value, "E"},
                             {"--pushed", ArgKind::flag}};
const char* const kResetUsage = "usage: reset-password [--token T] [--email E] [--pushed] [--api-bases URL,URL] "
                                "send EMAIL | reset [CODE] PASSWORD";

// Runs one of the page's two steps for each call: send asks for the link, reset sets the new
// password. Nothing carries over in the model between two calls, so the code and e-mail for reset
// have to come from the words or options.
int resetPasswordCommand(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kResetOptions);
    const QStringList rest = args.words();
    if (rest.isEmpty())
        throw UsageError(kResetUsage);
    AccountToolApp app(ctx, args.optional("--api-bases"));
    ResetPasswordModel model(resetPasswordModelDeps(app.container()), app.texts());
    ShownText snack;
    bool closed = false;
    const bool pushed = args.flag("--pushed");
    model.setSnackSink([&snack](const ShownText& text) { snack = text; });
    model.setCloseSink([&closed, pushed] {
        // Stands in for the page's way of closing. The model is told through the return value
        // whether the page could close, which is so only with --pushed; "closed" therefore stays
        // false without it, even if the model asked.
        closed = pushed;
        return pushed;
    });
    if (rest[0] == QLatin1String("send") && rest.size() == 2) {
        ctx.wait(model.sendLink(rest[1]));
    } else if (rest[0] == QLatin1String("reset") && (rest.size() == 2 || rest.size() == 3)) {
        // "reset 1234 secret" takes 1234 as the code and secret as the password. "reset secret
        // --token T" has only two words, so the code comes from --token. The password is the last
        // word in both forms.
        const QString code = rest.size() == 3 ? rest[1] : args.value("--token");
        // An --email option goes before the address the model itself starts with.
        const QString email = args.value("--email", model.initialEmail());
        ctx.wait(model.reset(email, code, rest.last()));
    } else {
        throw UsageError(kResetUsage);
    }
    ctx.flush();
    print(ctx, {{"error", shownOrNull(model.state().error)},
                {"info", shownOrNull(model.state().info)},
                {"snack", shownOrNull(snack)},
                {"closed", closed}});
    return 0;
}

const ArgTable kAccountMenuOptions{{"--api-bases", ArgKind::value, "A,R"}, {"--answer", ArgKind::value, "yes|no"}};
const char* const kAccountMenuUsage =
    "usage: account-menu entries | account-menu choose VALUE --api-bases A,R [--answer yes|no]";

// Keeps the order of the entries, as that order is part of what the command shows. The icon is
// printed by its glyph name, so it can be compared as text.
Json menuEntriesJson(const QList<AccountMenuEntry>& entries)
{
    Json list = Json::array();
    for (const AccountMenuEntry& entry : entries)
        list.push_back({{"value", entry.value}, {"text", entry.text}, {"icon", AppIcons::glyphName(entry.icon)}});
    return list;
}

// Prints the menu's entries, or runs one choice and prints the slots it leaves behind. The words
// and the answer are both checked before the app is built, so a wrong call changes nothing under
// --prefs.
int accountMenuCommand(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kAccountMenuOptions);
    const QStringList rest = args.words();
    const bool entries = rest.size() == 1 && rest[0] == QLatin1String("entries");
    const bool choose = rest.size() == 2 && rest[0] == QLatin1String("choose");
    const QString answer = args.value("--answer", QStringLiteral("no"));
    if ((!entries && !choose) || (answer != QLatin1String("yes") && answer != QLatin1String("no")))
        throw UsageError(kAccountMenuUsage);
    AccountToolApp app(ctx, args.optional("--api-bases"));
    // Runs before the menu model is created, so the model's entries are made from the reconciled
    // slots. It happens for "entries" as well as for "choose".
    app.core().reconcileSlots();
    Json requests = Json::array();
    AccountMenuModel::Hooks hooks;
    // Answers the removal question at once, without a dialog. The result is always a definite yes
    // or no; the empty optional, for a question left unanswered, cannot come from here.
    hooks.confirmRemove = [answer]() -> QCoro::Task<std::optional<bool>> { co_return answer == QLatin1String("yes"); };
    // Collects the requests in the order they are reported. The list is declared before the menu
    // and so outlives it, which the captured reference needs.
    hooks.onAccountRequest = [&requests](const QString& request, bool ok) {
        requests.push_back({{"request", request}, {"ok", ok}});
    };
    AccountMenuModel menu(accountMenuModelDeps(app.container()), app.texts(), std::move(hooks));
    if (entries) {
        print(ctx, menuEntriesJson(menu.state().entries));
        return 0;
    }
    QString failure;
    // A choice that throws is still followed by the full report: the message goes into "error" and
    // the slots show how far the choice got. The command returns 0 in that case too.
    try {
        ctx.wait(menu.choose(rest[1]));
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    ctx.flush();
    // Listed after the choice and the flush, so an added or removed slot is already reflected
    // here, as is the active id below.
    Json slotList = Json::array();
    RoutingRepository& routing = app.container().core().routing();
    for (const AccountSlot& slot : routing.listAccountSlots())
        slotList.push_back(slot.toJson());
    print(ctx, {{"slots", slotList},
                {"active", routing.getOrCreateClientId()},
                {"busy", menu.state().busy},
                {"requests", requests},
                {"error", failure.isEmpty() ? Json() : Json(failure)}});
    return 0;
}

} // namespace

// These records hold the name, the forms and the description of each command. The parsing does not
// use them: a new option also has to go into the command's ArgTable and its usage text, or the
// three will disagree.
const CommandSyntax kAccountMenu{"account-menu",
                                 {"entries", "choose VALUE --api-bases A,R [--answer yes|no]"},
                                 "the account menu of the app bars over --prefs: its entries in order, or a choice "
                                 "run (the slots, the active id and the account server requests afterwards)"};
const CommandSyntax kAccount{"account",
                             {"view [--api-bases URL,URL]", "random-password N",
                              "ACTION [ARGS] [--answer TEXT|--dismiss|--yes|--no] [--api-bases URL,URL]"},
                             "the account page's logic over --prefs and an account server (one JSON object)"};
const CommandSyntax kQrLink{"qr-link",
                            {"parse TEXT", "code-error TEXT",
                             "run --mode signIn|addDevice [--tick-ms N] [--poll-ms N] [--scan TEXT@MS]... "
                             "[--approve yes|no|dismiss] --for MS [--api-bases URL,URL]"},
                            "the QR linking page's logic: code extraction, error words, a timed run"};
const CommandSyntax kConfirmLogin{
    "confirm-login", {"[--contact] [--token T] [--api-bases URL,URL]"}, "the e-mail confirmation page's outcome"};
const CommandSyntax kResetPassword{
    "reset-password",
    {"[--token T] [--email E] [--pushed] [--api-bases URL,URL] send EMAIL | reset [CODE] PASSWORD"},
    "the password reset page's two steps"};
// Ties each syntax record to the function that runs it. A handler takes the context and the words
// after the command's name and returns the exit code; wrong usage is thrown as UsageError instead.
ORBVANE_DEVTOOL_COMMAND(kAccount, accountCommand);
ORBVANE_DEVTOOL_COMMAND(kQrLink, qrLinkCommand);
ORBVANE_DEVTOOL_COMMAND(kConfirmLogin, confirmLoginCommand);
ORBVANE_DEVTOOL_COMMAND(kResetPassword, resetPasswordCommand);
ORBVANE_DEVTOOL_COMMAND(kAccountMenu, accountMenuCommand);

} // namespace orbvane::devtool::account_commands
