// home session|sync|register|system-message|model and startup: the home screen's
// foreground session and the start-up's auto-connect, on a manual clock
// started at --now (default 0), over --prefs and --keychain. JSON lines on
// standard output:
//   {"t":MS,"runner":METHOD,"args":ARGS}   a call to the runner
//   {"t":MS,"op":NAME,...}                 a VPN controller operation started
//   {"t":MS,"notice":KEY}                  a heal notice
// and a last line with the outcome. home model prints one JSON object: what
// the home screen shows for the stored state and the options. Virtual time moves only while no step
// waits on the runner or the network.
#include "channel/channel_messenger.h"
#include "channel/in_process_messenger.h"
#include "core/app/core_graph.h"
#include "core/app/core_services.h"
#include "core/diagnostics/error_reporter.h"
#include "core/models/server.h"
#include "core/net/http_client.h"
#include "core/network/update_check_notifier.h"
#include "core/routing/default_server_notifier.h"
#include "core/routing/force_tunnel_notifier.h"
#include "core/routing/managed_server_ids_notifier.h"
#include "core/routing/non_foreign_server_ids_notifier.h"
#include "core/routing/proxy_server_ids_notifier.h"
#include "core/routing/ru_domains_notifier.h"
#include "core/routing/ru_server_ids_notifier.h"
#include "core/routing/server_groups_notifier.h"
#include "core/routing/whitelist_server_ids_notifier.h"
#include "core/storage/keychain_factory.h"
#include "core/storage/preference_store.h"
#include "core/storage/routing_repository.h"
#include "core/util/json_qstring.h"
#include "core/util/json_variant.h"
#include "core/util/manual_timer_source.h"
#include "core/vpn/flag_notifier.h"
#include "core/vpn/servers_notifier.h"
#include "core/vpn/vpn_platform_channel.h"
#include "features/container/app_container.h"
#include "features/home/home_fixture_sections.h"
#include "features/home/home_probes.h"
#include "features/home/home_screen.h"
#include "features/home/home_session.h"
#include "features/home/startup_auto_connect.h"
#include "features/home/system_message_notifier.h"
#include "features/home/vpn_action_flags.h"
#include "l10n/app_localizations_lookup.h"
#include "tests/support/doubles/recording_home_questions.h"
#include "tests/support/fake_runner.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <map>

namespace orbvane::devtool::home_commands {
namespace {

using Json = nlohmann::ordered_json;

// Without --api-bases the session leaves the billing options at their defaults, because ManualApp
// replaces the bases only when a text is given.
const ArgTable kSessionOptions{
    {"--fake-runner", ArgKind::value, "FILE", true},
    {"--api-bases", ArgKind::value, "ACCOUNT,RELAY"},
    {"--probes", ArgKind::value, "FILE"},
    {"--event", ArgKind::list, "MS:EVENT"},
    {"--until", ArgKind::value, "MS"},
};
// The runner script is optional here: ManualApp loads no script when the name is empty.
const ArgTable kSyncOptions{{"--api-bases", ArgKind::value, "A,R", true}, {"--fake-runner", ArgKind::value, "FILE"}};
// Shared by register and system-message, which take the same input and differ only in the step
// they run.
const ArgTable kOneStepOptions{{"--fake-runner", ArgKind::value, "FILE", true},
                               {"--api-bases", ArgKind::value, "A,R", true}};
const ArgTable kStartupOptions{{"--fake-runner", ArgKind::value, "FILE", true},
                               {"--event", ArgKind::list, "MS:EVENT"},
                               {"--until", ArgKind::value, "MS"}};

// Apart from the runner script, each option puts one piece of state in place before model() builds
// the view.
const ArgTable kModelOptions{{"--fake-runner", ArgKind::value, "FILE", true},
                             {"--status", ArgKind::value, "WORD"},
                             {"--owner", ArgKind::value, "ID"},
                             {"--busy", ArgKind::flag},
                             {"--admin", ArgKind::flag},
                             {"--update", ArgKind::value, "NAME[:beta]"},
                             {"--system-message", ArgKind::value, "TEXT"}};

// The leading words in the usage lines are the ones homeCommand compares against, so a new step
// has to be added in both places.
const CommandSyntax kHomeSyntax{
    "home",
    {"session " + Args::usage(kSessionOptions), "sync " + Args::usage(kSyncOptions),
     "register " + Args::usage(kOneStepOptions), "system-message " + Args::usage(kOneStepOptions),
     "model " + Args::usage(kModelOptions)},
    "the home screen's session on a manual clock (--now, default 0): session runs the first frame and the events "
    "(status=WORD, resume, background, default=ID|none, dispose at MS); sync, register and system-message run one "
    "step; JSON lines. model prints what the home screen shows (texts in English)"};
const CommandSyntax kStartupSyntax{"startup",
                                   {Args::usage(kStartupOptions)},
                                   "the start-up's auto-connect before the first frame, on a manual clock (--now, "
                                   "default 0; events status=WORD at MS); JSON lines"};

// The app's end of the messenger: prints each runner call with the virtual
// time and counts the calls not yet answered.
class PrintingMessenger : public ChannelMessenger {
public:
    // Keeps references only: the inner messenger, the clock and the stream must outlive this
    // object. ManualApp's member order sees to the first two.
    PrintingMessenger(ChannelMessenger& inner, const Clock& clock, QTextStream& out)
        : _inner(inner), _clock(clock), _out(out)
    {
    }

    // The parameters are taken by value so that they live in the coroutine's frame while the
    // answer is awaited. The line is printed before the call is passed on, so the output follows
    // the order of calls, not of answers.
    QCoro::Task<QVariant> send(QString channel, MethodCall call) override
    {
        // Calls on the status channel are left out of the output but are still counted as waiting
        // below.
        if (printing && channel != QLatin1String(VpnPlatformChannel::kStatusChannel))
            _out << QString::fromStdString(Json{{"t", _clock.nowMs()},
                                                {"runner", call.method.toStdString()},
                                                {"args", variantToJson(call.arguments)}}
                                               .dump())
                 << "\n";
        _out.flush();
        ++_waiting;
        // The guard lowers the count however the coroutine ends, by an answer or by an exception.
        // A count left too high would keep ManualApp::settle looping for good.
        const auto answered = qScopeGuard([this] { --_waiting; });
        auto sending = _inner.send(std::move(channel), std::move(call));
        co_return co_await std::move(sending);
    }
    // Handlers go straight to the inner messenger, so messages from the runner to the app are
    // neither printed nor counted.
    void setMessageHandler(const QString& channel, MessageHandler handler) override
    {
        _inner.setMessageHandler(channel, std::move(handler));
    }
    // ManualApp::settle polls this and lets no virtual time pass while it is above zero.
    int waiting() const { return _waiting; }
    // Off once the outcome is printed: the teardown's calls are not shown.
    bool printing = true;

private:
    ChannelMessenger& _inner;
    const Clock& _clock;
    QTextStream& _out;
    int _waiting = 0;
};

// Probe answers from a script: {"internet":[...],"tunnel":[...],
// "telegram":[...],"alt":[...]}, used in turn, the last repeating. Without
// a script every check passes and no alternative works.
class ScriptedHomeProbes : public HomeProbes {
public:
    // Fills the four lists up front so that next() has at least one answer for each name. Names
    // other than these four are ignored, and a script that is not a JSON object gives the
    // defaults.
    explicit ScriptedHomeProbes(const Json& script)
    {
        for (const char* name : {"internet", "tunnel", "telegram", "alt"}) {
            std::vector<bool>& answers = _answers[name];
            // The script is const, and looking up an absent key in a const JSON object is not
            // allowed, hence the test first.
            if (script.contains(name)) {
                if (!script[name].is_array())
                    throw UsageError(QStringLiteral("--probes: \"%1\" must be a list of booleans").arg(name));
                for (const Json& answer : script[name]) {
                    if (!answer.is_boolean())
                        throw UsageError(QStringLiteral("--probes: \"%1\" must be a list of booleans").arg(name));
                    answers.push_back(answer.get<bool>());
                }
            }
            // An empty list is treated like a missing one. The name is wrapped in std::string
            // because comparing two char pointers would compare addresses, not text.
            if (answers.empty())
                answers.push_back(std::string(name) != "alt");
        }
    }

    QCoro::Task<bool> probeInternet() override { co_return next("internet"); }
    QCoro::Task<bool> probeTunnelAlive() override { co_return next("tunnel"); }
    QCoro::Task<bool> probeTelegramViaTunnel() override { co_return next("telegram"); }
    // The index plays no part: answers go out in the order of asking. With "alt":[false,true] the
    // first candidate tried fails and the second works, whichever they are.
    QCoro::Task<bool> probeAltCandidateWorks(int /*index*/) override { co_return next("alt"); }
    void startServerPings(ServerList /*servers*/) override {}

private:
    // Each name has its own counter, so one kind of check does not use up another's answers. With
    // [true,false] three calls give true, false, false: the index is held at 1 from the second
    // call on.
    bool next(const std::string& name)
    {
        std::vector<bool>& answers = _answers[name];
        std::size_t& used = _used[name];
        // The constructor leaves no list empty. With an empty one, size() - 1 would wrap round to
        // a huge number and at() would throw.
        const bool answer = answers.at(std::min(used, answers.size() - 1));
        ++used;
        return answer;
    }

    std::map<std::string, std::vector<bool>> _answers;
    std::map<std::string, std::size_t> _used;
};

struct TimedEvent {
    // A reading of the manual clock, not an offset from --now. With --now 1000, an event at 500 is
    // already due and runs at 1000.
    qint64 at = 0;
    QString what;
};

// Reads words such as 1500:resume into a time and an event, sorted by time. The event's name is
// not checked here; an unknown one raises its usage error only when its time comes.
QList<TimedEvent> parseEvents(const QStringList& words)
{
    QList<TimedEvent> events;
    for (const QString& word : words) {
        // Only the first colon splits, so the event itself may contain more of them.
        const qsizetype colon = word.indexOf(QLatin1Char(':'));
        bool ok = false;
        // When the colon is missing or comes first, ok stays false and the word is refused below.
        // So are x:resume, -5:resume and 5: with nothing after it.
        const qint64 at = colon > 0 ? word.left(colon).toLongLong(&ok) : 0;
        if (!ok || at < 0 || colon + 1 >= word.size())
            throw UsageError(QStringLiteral("--event takes MS:EVENT, not %1").arg(word));
        events.append({at, word.mid(colon + 1)});
    }
    // The sort is stable, so events at the same millisecond run in the order they were given.
    std::stable_sort(events.begin(), events.end(),
                     [](const TimedEvent& a, const TimedEvent& b) { return a.at < b.at; });
    return events;
}

// Checks only that the text parses. Whether the value has the right shape is for the reader of the
// result to decide, as ScriptedHomeProbes does.
Json readJsonFile(DevtoolContext& ctx, const QString& file)
{
    const Json parsed = Json::parse(ctx.readInput(file).toStdString(), nullptr, false);
    if (parsed.is_discarded())
        throw UsageError(QStringLiteral("%1 is not JSON").arg(file));
    return parsed;
}

// The app's container over --prefs and --keychain, a manual clock with its
// timers, the runner played from a script, and the printing messenger.
class ManualApp {
public:
    // Builds the parts in dependency order: the core with the clock, the timers, the runner, the
    // printing messenger, then the container that uses them. It returns settled, so a command
    // starts with nothing left in the queue.
    ManualApp(DevtoolContext& ctx, const QString& runnerScript, const QString& apiBases, bool printCalls = true)
    {
        if (ctx.prefsPath.isEmpty())
            throw UsageError("this needs --prefs FILE");
        auto clock = std::make_unique<ManualClock>(ctx.fixedNowMs.value_or(0));
        // The pointer is taken before ownership moves into the options and on to the core. It
        // stays valid for as long as _core lives.
        _clock = clock.get();
        CoreServices::Options options;
        options.paths = ctx.paths();
        options.preferences = std::make_unique<PreferenceStore>(ctx.prefsPath);
        options.keychain = createKeychain(ctx.keychainKind, ctx.paths().secretsDir());
        options.clock = std::move(clock);
        if (!apiBases.isEmpty()) {
            // For example, "A,R" sets accountBase to A and relayBase to R. One base alone, or
            // three, is a usage error.
            const QStringList bases = apiBases.split(QLatin1Char(','));
            if (bases.size() != 2)
                throw UsageError("--api-bases takes two bases: the account server's, then the relay's");
            options.billing.accountBase = bases[0];
            options.billing.relayBase = bases[1];
        }
        _core = std::make_unique<CoreServices>(std::move(options));
        // The container's timers (the session's and the start-up's) are
        // manual; the core's own (the store's writes) stay real.
        _timers = std::make_unique<ManualTimerSource>(*_clock);
        _core->reconcileSlots();
        // The runner sits on the platform end before the container exists, so calls made while the
        // container is being built already have an answering side.
        _runner = std::make_unique<test::FakeRunner>(_messenger.platformEnd());
        if (!runnerScript.isEmpty()) {
            try {
                _runner->load(readJsonFile(ctx, runnerScript));
            } catch (const AppError& error) {
                throw UsageError(error.message());
            }
        }
        _printing = std::make_unique<PrintingMessenger>(_messenger.appEnd(), *_clock, ctx.out());
        // Set before the container is built, so that with printCalls off not even the calls made
        // during construction appear.
        _printing->printing = printCalls;
        _reporter = std::make_unique<ErrorReporter>(*_clock, timers());
        _container = std::make_unique<AppContainer>(*_core, *_printing, *_reporter, timers());
        // The commands drive their own session over scripted probes.
        _container->setRunsForegroundSession(false);
        settle();
    }

    // The members are still alive here, so queued work can finish before they go. The flush comes
    // second because that work may itself change preferences.
    ~ManualApp()
    {
        settle();
        waitForTask(_core->preferences().flush());
    }

    AppContainer& container() { return *_container; }
    ManualClock& clock() { return *_clock; }
    ManualTimerSource& timers() { return *_timers; }
    test::FakeRunner& runner() { return *_runner; }

    // Runs queued work until nothing waits on the runner or the network
    // and a few rounds in a row find nothing more to do.
    void settle()
    {
        // The loop runs in real time while the manual clock stands still. A pending manual timer
        // does not keep it going; only runUntil moves the time on.
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        for (int quiet = 0; quiet < 3;) {
            const bool worked = dispatcher->processEvents(QEventLoop::AllEvents);
            // processEvents does not carry out deleteLater requests when no event loop is running
            // around it, so they are delivered by hand.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (_printing->waiting() > 0 || _core->http().requestsInFlight() > 0 ||
                _core->preferences().writesPending()) {
                // An open wait undoes the quiet rounds counted so far, since its answer may queue
                // new work.
                quiet = 0;
                // WaitForMoreEvents blocks until something happens. This real timer ends the wait
                // after about 5 ms, so the three conditions are looked at again even if no other
                // event arrives.
                QTimer wake;
                wake.start(5);
                dispatcher->processEvents(QEventLoop::WaitForMoreEvents);
                continue;
            }
            // A round that found work starts the count again: it takes three idle rounds in a row
            // to leave the loop.
            quiet = worked ? 0 : quiet + 1;
        }
    }

    // Moves virtual time to UNTIL, firing timers and EVENTS (by APPLY) in
    // time order, settling after each.
    void runUntil(qint64 until, QList<TimedEvent> events, const std::function<void(const QString&)>& apply)
    {
        // Work already queued runs at the starting time, before the first step is measured.
        // Example from 0 with until 100, a timer at 60 and events at 40 and 250: the clock stops
        // at 40, 60 and 100, and the event at 250 is not applied.
        settle();
        for (;;) {
            const qint64 now = _clock->nowMs();
            const std::vector<qint64> pending = timers().pendingDelays();
            qint64 next = until;
            // The first entry is taken as the soonest timer, so pendingDelays has to give the
            // delays in ascending order.
            if (!pending.empty())
                next = std::min(next, now + pending.front());
            // An event whose time has passed counts as due now, so the step never becomes negative
            // on its account.
            if (!events.isEmpty())
                next = std::min(next, std::max(now, events.first().at));
            // No advance is made for an event that is due at once, or when until lies before the
            // current time.
            if (next > now)
                timers().advance(next - now);
            settle();
            // Time has moved and settled before an event is applied, so the event meets the state
            // its moment has produced. Several events due together are settled one by one.
            while (!events.isEmpty() && events.first().at <= _clock->nowMs()) {
                apply(events.takeFirst().what);
                settle();
            }
            // Tested after the events were applied, so one exactly at until still runs. Later ones
            // are dropped.
            if (_clock->nowMs() >= until && (events.isEmpty() || events.first().at > until))
                break;
        }
    }

    // Prints the outcome line; nothing is printed after it.
    void printLast(const Json& line, DevtoolContext& ctx)
    {
        _printing->printing = false;
        print(line, ctx);
    }

    // Flushes each line, as the messenger does on the same stream, so lines from both sides come
    // out in the order they happened.
    void print(const Json& line, DevtoolContext& ctx)
    {
        ctx.out() << QString::fromStdString(line.dump()) << "\n";
        ctx.out().flush();
    }

private:
    // Not owned: the clock belongs to _core.
    ManualClock* _clock = nullptr;
    std::unique_ptr<CoreServices> _core;
    std::unique_ptr<ManualTimerSource> _timers;
    InProcessMessenger _messenger;
    std::unique_ptr<test::FakeRunner> _runner;
    std::unique_ptr<PrintingMessenger> _printing;
    std::unique_ptr<ErrorReporter> _reporter;
    // Declared last and so destroyed first, while the core, messenger, reporter and timers it was
    // given are still there. Reordering these members would change that.
    std::unique_ptr<AppContainer> _container;
};

// A missing value becomes JSON null, so the key still appears in the output.
Json optionalJson(const std::optional<QString>& text)
{
    return text ? Json(text->toStdString()) : Json();
}

// A QSet has no fixed order, and sorting makes the output the same from run to run.
Json sortedIds(const QSet<QString>& ids)
{
    QStringList sorted(ids.begin(), ids.end());
    sorted.sort();
    // Starting from an explicit array makes an empty set print as [] and not as null.
    Json list = Json::array();
    for (const QString& id : sorted)
        list.push_back(id.toStdString());
    return list;
}

// Keeps the order it is given, unlike sortedIds, so the output shows the order in the stored list.
Json textList(const QStringList& texts)
{
    Json list = Json::array();
    for (const QString& text : texts)
        list.push_back(text.toStdString());
    return list;
}

// The fallback for events a command does not handle itself, and the only kind startup accepts. The
// 7 is the length of "status="; the word after it goes to the runner unchecked.
void applyStatusEvent(ManualApp& app, const QString& event)
{
    if (!event.startsWith(QLatin1String("status=")))
        throw UsageError(QStringLiteral("unknown event %1").arg(event));
    app.runner().pushStatus(event.mid(7));
}

// Options, events and the probe script are read before the app is built, so a mistake in them ends
// the command before any runner call. The probes are declared ahead of the app and so outlive the
// container and the session using them.
int session(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kSessionOptions);
    args.requireMarked("home session");
    const QList<TimedEvent> events = parseEvents(args.list("--event"));
    // Without --until the end is the starting time, so only events already due at that moment are
    // run.
    const qint64 until = args.number("--until", ctx.fixedNowMs.value_or(0));
    const Json probeScript = args.has("--probes") ? readJsonFile(ctx, args.value("--probes")) : Json::object();
    ScriptedHomeProbes probes(probeScript);
    ManualApp app(ctx, args.value("--fake-runner"), args.value("--api-bases"));
    AppContainer& container = app.container();
    HomeSession::Hooks hooks;
    hooks.showHealNotice = [&](const QString& key) {
        app.print(Json{{"t", app.clock().nowMs()}, {"notice", key.toStdString()}}, ctx);
    };
    hooks.onVpnOperation = [&](const QString& operation, const QVariantMap& arguments) {
        Json line{{"t", app.clock().nowMs()}, {"op", operation.toStdString()}};
        // Arguments become keys on the same level as "t" and "op", so an argument with one of
        // those names would replace the value.
        for (auto it = arguments.cbegin(); it != arguments.cend(); ++it)
            line[it.key().toStdString()] = variantToJson(it.value());
        app.print(line, ctx);
    };
    std::shared_ptr<HomeSession> home = HomeSession::create(container, probes, hooks);
    // Only starts the session's work. The settling at the head of runUntil carries it forward,
    // before any event is applied.
    home->firstFrameShown();
    // The handlers start work and return; runUntil settles after each event. That is why the
    // change of default server can run detached without being awaited here.
    app.runUntil(until, events, [&](const QString& event) {
        if (event == QLatin1String("resume"))
            home->applicationStateChanged(Qt::ApplicationActive);
        else if (event == QLatin1String("background"))
            home->applicationStateChanged(Qt::ApplicationInactive);
        else if (event == QLatin1String("dispose"))
            home->dispose();
        else if (event.startsWith(QLatin1String("default=")))
            ErrorReporter::runDetached(container.graph().defaultServerId().set(
                event.mid(8) == QLatin1String("none") ? std::nullopt : std::optional<QString>(event.mid(8))));
        else
            applyStatusEvent(app, event);
    });
    // Read before the closing dispose, so the line shows the session as the run left it.
    const HomeSessionState state = home->state();
    app.printLast(Json{{"state",
                        {{"acSucceeded", state.acSucceeded},
                         {"acDone", state.acDone},
                         {"acAttempt", state.acAttempt},
                         {"reconnectAttempt", state.reconnectAttempt},
                         {"healthFailures", state.healthFailures},
                         {"registerTried", state.registerTried}}}},
                  ctx);
    // Comes after printLast, which has switched call printing off, so calls made by the teardown
    // stay out of the output. After a dispose event this is the second call, so dispose has to
    // accept being repeated.
    home->dispose();
    return 0;
}

// Runs one account sync, then prints the server list and the routing state it left in the
// container, not the sync's own result.
int sync(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kSyncOptions);
    args.requireMarked("home sync");
    ManualApp app(ctx, args.value("--fake-runner"), args.value("--api-bases"));
    AppContainer& container = app.container();
    HomeAccountSync accountSync(container);
    waitForTask(accountSync.syncManagedServers());
    // Waiting for the task covers only the task itself. Settling lets work it queued elsewhere
    // finish before the states are read.
    app.settle();
    Json servers = Json::array();
    for (const Server& server : container.core().serverList().state())
        servers.push_back({{"id", serverId(server).toStdString()},
                           {"name", serverName(server).toStdString()},
                           {"protocol", serverRuntimeType(server).toStdString()}});
    Json groups = Json::object();
    const QMap<QString, QString>& groupMap = container.graph().serverGroups().state();
    for (auto it = groupMap.cbegin(); it != groupMap.cend(); ++it)
        groups[it.key().toStdString()] = it.value().toStdString();
    app.printLast(Json{{"servers", servers},
                       {"managed", sortedIds(container.graph().managedServerIds().state())},
                       {"ru", sortedIds(container.graph().ruServerIds().state())},
                       {"nonForeign", sortedIds(container.graph().nonForeignServerIds().state())},
                       {"whitelist", sortedIds(container.graph().whitelistServerIds().state())},
                       {"proxy", sortedIds(container.graph().proxyServerIds().state())},
                       {"groups", groups},
                       {"default", optionalJson(container.graph().defaultServerId().state())},
                       {"ruDomains", textList(container.graph().ruDomains().state())},
                       {"forceTunnel", textList(container.graph().forceTunnel().state())}},
                  ctx);
    return 0;
}

// The two figures have different sources: "registered" is read from the routing repository,
// "deviceId" from this accountSync object, which gives null when it holds no id.
int registerDevice(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kOneStepOptions);
    args.requireMarked("home register");
    ManualApp app(ctx, args.value("--fake-runner"), args.value("--api-bases"));
    HomeAccountSync accountSync(app.container());
    waitForTask(accountSync.maybeRegisterDevice());
    app.settle();
    const std::optional<qint64> device = accountSync.registeredDeviceId();
    app.printLast(Json{{"registered", app.container().core().routing().getAmsterdamProvisioned()},
                       {"deviceId", device ? Json(*device) : Json()}},
                  ctx);
    return 0;
}

int systemMessage(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kOneStepOptions);
    args.requireMarked("home system-message");
    ManualApp app(ctx, args.value("--fake-runner"), args.value("--api-bases"));
    HomeAccountSync accountSync(app.container());
    // The runner calls made meanwhile are printed as they happen. The last line then shows the id
    // the routing repository holds as notified, read after settling.
    waitForTask(accountSync.maybeNotifySystemMessage());
    app.settle();
    app.printLast(Json{{"notifiedId", app.container().core().routing().getNotifiedSystemMessageId()}}, ctx);
    return 0;
}

// Flattens the view into names and keys instead of displayed widgets. Absent parts are printed as
// null and not left out, so each key is present in every output.
Json homeViewJson(const HomeView& view)
{
    const ConnectButtonModel& button = view.connect;
    const auto optionalText = [](const std::optional<QString>& text) { return optionalJson(text); };
    // The status name is found by using the enum value as an index into enumNames, so the values
    // have to run from 0 without gaps and in the order of the names.
    return Json{
        {"shownStatus", enumNames(VpnState::disconnected).at(int(view.status.shown)).toStdString()},
        {"otherAccount", view.status.otherAccount},
        {"automatic", view.automatic},
        {"selected", optionalText(view.selectedId)},
        {"status",
         {{"icon", view.look.filled ? "filled" : "outlined"},
          {"color", statusColorName(view.look.color).toStdString()},
          {"text", view.look.textKey.toStdString()}}},
        {"connect",
         {{"style", button.style() == ConnectButtonModel::Style::tonal ? "tonal" : "filled"},
          {"label", button.labelKey().toStdString()},
          {"enabled", button.enabled()},
          {"spinner", button.spinner()},
          {"cancel", button.cancel()},
          {"hint", button.hintKey().isEmpty() ? Json() : Json(button.hintKey().toStdString())}}},
        {"accountLine", optionalText(view.accountLine)},
        {"refresh", view.refresh},
        {"dualRoute", view.dualRoute ? Json{{"internet", view.dualRoute->internet.toStdString()},
                                            {"home", view.dualRoute->home.toStdString()}}
                                     : Json()},
        {"admin", optionalText(view.admin)},
        {"updateBanner", optionalText(view.updateBanner)},
        {"systemCard", optionalText(view.systemCard)},
        {"remoteFolder", view.remoteFolder},
        {"backAllowed", view.backAllowed},
    };
}

// Puts the wished state into a container, then builds the view model over it. Call printing is off
// from the start, which leaves the single JSON object as the only output.
int model(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kModelOptions);
    args.requireMarked("home model");
    ManualApp app(ctx, args.value("--fake-runner"), QString(), false);
    AppContainer& container = app.container();
    if (args.has("--status")) {
        app.runner().pushStatus(args.value("--status"));
        // The pushed status travels through the messenger, so it has to arrive before the later
        // options and the view build on it.
        app.settle();
    }
    if (args.has("--owner"))
        waitForTask(container.core().routing().setVpnOwnerSlot(args.value("--owner")));
    if (args.has("--busy"))
        container.vpnFlags().vpnBusy().set(true);
    if (args.has("--admin"))
        waitForTask(answerAdmin(container, true));
    // A text the fixture cannot use raises an AppError, which is turned into a usage error naming
    // the option.
    try {
        if (args.has("--update"))
            container.graph().updateCheck().answer(fixtureUpdateCheck(args.value("--update")));
    } catch (const AppError& error) {
        throw UsageError(QStringLiteral("--update: %1").arg(error.message()));
    }
    if (args.has("--system-message"))
        container.systemMessage().answer(fixtureSystemMessage(args.value("--system-message")));
    const AppLocalizations texts = lookupAppLocalizations(LocaleTag::parse(u"en"));
    // Only the view is read: nothing is asked.
    test::RecordingHomeQuestions questions;
    // Built after the options were applied, and declared after texts and questions so that it is
    // destroyed before them.
    HomeViewModel home(homeViewModelDeps(container), texts, questions, {});
    app.settle();
    // Work may have changed the container's state while settling, so the view is computed once
    // more before it is read.
    home.rebuild();
    app.printLast(homeViewJson(home.state()), ctx);
    return 0;
}

// The first word picks the step and is taken off, so each step parses only its own options. No
// word or an unknown one ends in the usage error.
int homeCommand(DevtoolContext& ctx, const QStringList& words)
{
    if (words.isEmpty())
        throw kHomeSyntax.usageError();
    const QString step = words.first();
    const QStringList rest = words.mid(1);
    if (step == QLatin1String("session"))
        return session(ctx, rest);
    if (step == QLatin1String("sync"))
        return sync(ctx, rest);
    if (step == QLatin1String("register"))
        return registerDevice(ctx, rest);
    if (step == QLatin1String("system-message"))
        return systemMessage(ctx, rest);
    if (step == QLatin1String("model"))
        return model(ctx, rest);
    throw kHomeSyntax.usageError();
}

// Unlike session, this runs no HomeSession and takes only status events; resume, for instance, is
// refused when its time comes. Leftover words are an error.
int startupCommand(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kStartupOptions);
    args.requireMarked("startup");
    if (!args.words().isEmpty())
        throw kStartupSyntax.usageError();
    const QList<TimedEvent> events = parseEvents(args.list("--event"));
    const qint64 until = args.number("--until", ctx.fixedNowMs.value_or(0));
    ManualApp app(ctx, args.value("--fake-runner"), QString());
    AppContainer& container = app.container();
    // Declared after the app, so it is destroyed while the container still exists.
    StartupAutoConnect autoConnect(container);
    // Not awaited: the attempt goes on while runUntil moves the clock and pushes the status
    // events.
    autoConnect.start();
    app.runUntil(until, events, [&](const QString& event) { applyStatusEvent(app, event); });
    // "pending" still true means the attempt had not finished by the end time. "t" is the clock's
    // last reading: with --now 1000 and --until 500 it is 1000, as time does not run back.
    app.printLast(Json{{"pending", container.vpnFlags().vpnStartupAutoconnectPending().state()},
                       {"succeeded", container.vpnFlags().vpnStartupAutoconnectSucceeded().state()},
                       {"t", app.clock().nowMs()}},
                  ctx);
    return 0;
}

} // namespace

ORBVANE_DEVTOOL_COMMAND(kHomeSyntax, homeCommand);
ORBVANE_DEVTOOL_COMMAND(kStartupSyntax, startupCommand);

} // namespace orbvane::devtool::home_commands
