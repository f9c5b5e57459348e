// webdav-gallery text URL [--user U --pass P] [--lang L]
//   the gallery's text page load: {"bytes":N,"note":bool,"error":TEXT|null}
// webdav-gallery html URL --name N [--user U --pass P]
//   the gallery's web page load: {"bytes":N,"mht":bool}
// webdav-gallery model --items JSON --initial N ACTION...
//   the gallery's model over JSON items ([{"url","name","isVideo","isText",
//   "isHtml","isSvg"}...], inline or a file), its state first, then one line
//   per action: next, prev, tap, delete-ok, delete-fail (the question
//   answered yes and the delete answering true or false), key NAME.
#include "core/net/http_client.h"
#include "core/storage/app_preferences.h"
#include "core/storage/preference_store.h"
#include "core/util/wait_for_task.h"
#include "features/webdavclient/media_gallery_model.h"
#include "features/webdavclient/remote_page_loader.h"
#include "l10n/app_localizations_lookup.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"
#include "tools/devtool/devtool_error.h"

#include <QKeySequence>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

namespace orbvane::devtool::webdav_gallery_command {
namespace {

using Json = nlohmann::ordered_json;

// Shared by text and html: only html reads --name, and only text reads --lang.
const ArgTable kLoadOptions{{"--user", ArgKind::value, "U"},
                            {"--pass", ArgKind::value, "P"},
                            {"--name", ArgKind::value, "N"},
                            {"--lang", ArgKind::value, "L"}};
// The true marks --items for the requireMarked call in runModel; --initial stays optional and
// falls back to 0.
const ArgTable kModelOptions{{"--items", ArgKind::value, "JSON", true}, {"--initial", ArgKind::value, "N"}};
const CommandSyntax kSyntax{"webdav-gallery",
                            {QStringLiteral("webdav-gallery text URL [--user U --pass P]"),
                             QStringLiteral("webdav-gallery html URL --name N [--user U --pass P]"),
                             QStringLiteral("webdav-gallery model --items JSON --initial N ACTION...")},
                            "the remote media gallery's page loads and its model"};

// Builds a Basic authorization header when at least one of the two options is given, and no header
// otherwise. User bob with password pw becomes "bob:pw", sent as "Basic Ym9iOnB3".
QMap<QString, QString> headersOf(const Args& args)
{
    QMap<QString, QString> headers;
    if (args.has(QStringLiteral("--user")) || args.has(QStringLiteral("--pass"))) {
        // The pair is encoded as UTF-8 before Base64, so letters outside Latin-1 survive. The
        // Base64 text is plain ASCII, which fromLatin1 converts without loss.
        const QByteArray pair =
            (args.value(QStringLiteral("--user")) + QLatin1Char(':') + args.value(QStringLiteral("--pass"))).toUtf8();
        headers.insert(QStringLiteral("Authorization"),
                       QStringLiteral("Basic ") + QString::fromLatin1(pair.toBase64()));
    }
    return headers;
}

// Keeps "no text" apart from "empty text": the first prints null, the second "".
Json textOrNull(const std::optional<QString>& text)
{
    return text ? Json(text->toStdString()) : Json(nullptr);
}

int loadText(DevtoolContext& ctx, const Args& args, const QString& url)
{
    HttpClient client;
    const AppLocalizations texts = lookupAppLocalizations(LocaleTag::parse(args.value(QStringLiteral("--lang"), "en")));
    const RemoteText text = ctx.wait(loadRemoteText(client, url, headersOf(args), texts));
    ctx.out() << QString::fromStdString(
                     Json{{"bytes", text.bytes}, {"note", text.cut}, {"error", textOrNull(text.error)}}.dump())
              << "\n";
    // A failed load still prints its JSON line; the exit code repeats the failure for scripts.
    return text.error ? 1 : 0;
}

int loadHtml(DevtoolContext& ctx, const Args& args, const QString& url)
{
    // Asked for before the client is made, so a missing name fails without any request.
    const QString name = args.required(QStringLiteral("--name"), QStringLiteral("webdav-gallery html needs --name"));
    HttpClient client;
    const RemoteHtml html = ctx.wait(loadRemoteHtmlDoc(client, url, headersOf(args), name));
    ctx.out() << QString::fromStdString(Json{{"bytes", html.bytes}, {"mht", html.mht}}.dump()) << "\n";
    return 0;
}

QList<WebDavMediaItem> itemsOf(DevtoolContext& ctx, const QString& given)
{
    Json json;
    const QString trimmed = given.trimmed();
    // An opening bracket after trimming means inline JSON; other input goes to readJsonInput as
    // given. The inline parse has exceptions turned off, so broken JSON gives a discarded value,
    // which the array check below turns into a usage error.
    if (trimmed.startsWith(QLatin1Char('[')))
        json = Json::parse(trimmed.toStdString(), nullptr, false);
    else
        json = ctx.readJsonInput(given);
    if (!json.is_array())
        throw UsageError("--items needs a JSON list of items");
    QList<WebDavMediaItem> items;
    for (const Json& entry : json) {
        // value() works only on objects, so this check has to precede the reads below, where a
        // missing flag counts as false and a missing url or name as empty text.
        if (!entry.is_object())
            throw UsageError("--items: every item is an object");
        const auto flag = [&entry](const char* key) { return entry.value(key, false); };
        items.append({.url = QString::fromStdString(entry.value("url", std::string())),
                      .name = QString::fromStdString(entry.value("name", std::string())),
                      .isVideo = flag("isVideo"),
                      .isText = flag("isText"),
                      .isHtml = flag("isHtml"),
                      .isSvg = flag("isSvg")});
    }
    // The model is never built over an empty list.
    if (items.isEmpty())
        throw UsageError("--items needs at least one item");
    return items;
}

Json stateJson(const MediaGalleryView& view)
{
    Json line;
    line["index"] = view.index;
    line["count"] = view.items.size();
    // An empty counter prints as null, so its absence shows in the output.
    line["counter"] = view.counter.isEmpty() ? Json(nullptr) : Json(view.counter.toStdString());
    line["arrows"] = Json::array({view.left, view.right});
    line["controls"] = view.controls;
    line["closed"] = view.closed;
    // Set to an array before the loop, so that nothing precached prints as [] and not as null.
    line["precache"] = Json::array();
    for (const int at : view.precached)
        line["precache"].push_back(at);
    return line;
}

// Uses Qt's own key names, such as "Right" or "Escape". Only the first key of the sequence counts
// and its modifiers are dropped, so "Ctrl+Right" gives the same key as "Right".
int keyOf(const QString& name)
{
    const QKeySequence sequence = QKeySequence::fromString(name);
    if (sequence.isEmpty())
        throw UsageError(QStringLiteral("key: unknown key %1").arg(name).toStdString());
    return sequence[0].key();
}

int runModel(DevtoolContext& ctx, const QStringList& words)
{
    const Args args = Args::parse(words, kModelOptions);
    args.requireMarked(QStringLiteral("webdav-gallery model"));
    // The preferences live in a temporary folder that is removed on return, so a run neither reads
    // nor changes the user's own. It is declared before the store, and so outlives it.
    QTemporaryDir scratch;
    PreferenceStore store(scratch.filePath(QStringLiteral("prefs.json")));
    AppPreferences prefs(store);
    const AppLocalizations texts = lookupAppLocalizations(LocaleTag::parse(u"en"));
    // The model's delete callback holds this by reference and reads it when it runs, so it is
    // declared before the model and must outlive it.
    bool deleteAnswer = true;
    MediaGalleryModel model(
        itemsOf(ctx, args.value(QStringLiteral("--items"))), int(args.number(QStringLiteral("--initial"), 0)), {},
        false, [&deleteAnswer](WebDavMediaItem) -> QCoro::Task<bool> { co_return deleteAnswer; }, prefs, texts, {});
    // Nothing is fetched: the proxy only maps the addresses.
    ctx.wait(model.start());
    // Flushing after each line keeps the states printed so far visible even when a later action
    // throws.
    const auto print = [&] {
        ctx.out() << QString::fromStdString(stateJson(model.state()).dump()) << "\n";
        ctx.out().flush();
    };
    print();
    const QStringList& actions = args.words();
    for (qsizetype i = 0; i < actions.size(); ++i) {
        const QString& action = actions.at(i);
        if (action == QLatin1String("next")) {
            model.go(+1);
        } else if (action == QLatin1String("prev")) {
            model.go(-1);
        } else if (action == QLatin1String("tap")) {
            model.tap();
        } else if (action == QLatin1String("delete-ok") || action == QLatin1String("delete-fail")) {
            // The answer is set before the question is raised and confirmed, because the callback
            // may read it during answerDelete. delete-fail stores false here, yet still answers
            // the question with yes.
            deleteAnswer = action == QLatin1String("delete-ok");
            model.requestDelete();
            ctx.wait(model.answerDelete(true));
        } else if (action == QLatin1String("key") && i + 1 < actions.size()) {
            // The increment consumes the key's name, so in "key Right next" the loop goes on with
            // next. A key with nothing after it fails the branch's test and is reported as an
            // unknown action.
            model.key(keyOf(actions.at(++i)), false);
        } else {
            throw UsageError(QStringLiteral("unknown action %1").arg(action).toStdString());
        }
        print();
    }
    return 0;
}

// model is split off first because it has its own option table and takes any number of words,
// while text and html take exactly one URL. The verb is cut off before either table parses the
// rest.
int webdavGallery(DevtoolContext& ctx, const QStringList& words)
{
    const QString verb = words.value(0);
    if (verb == QLatin1String("model"))
        return runModel(ctx, words.mid(1));
    if (verb != QLatin1String("text") && verb != QLatin1String("html"))
        throw kSyntax.usageError();
    const Args args = Args::parse(words.mid(1), kLoadOptions);
    if (args.words().size() != 1)
        throw kSyntax.usageError();
    const QString url = args.words().first();
    return verb == QLatin1String("text") ? loadText(ctx, args, url) : loadHtml(ctx, args, url);
}

} // namespace

ORBVANE_DEVTOOL_COMMAND(kSyntax, webdavGallery);

} // namespace orbvane::devtool::webdav_gallery_command
