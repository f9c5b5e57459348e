// ui screenshot|texts|keys: a page of the app drawn offscreen and read or
// driven, with data from a fixture (see ScreenSession and ScreenOptions).
//   ui screenshot OPTIONS --out FILE.png   writes the window as a PNG
//   ui texts OPTIONS                       prints what the page says, as a
//                                          JSON array in reading order
//   ui keys OPTIONS KEY...                 sends each key ("Tab", "Return",
//                                          "Alt+Left") to the focused
//                                          widget and prints one JSON line
//                                          {"key", "location", "focused"}
//                                          after each
#include "core/util/json_qstring.h"
#include "features/container/app_container.h"
#include "features/router/app_router.h"
#include "features/screens/screen_reader.h"
#include "features/shell/root_view.h"
#include "features/shell/shell_services.h"
#include "tools/devtool/args.h"
#include "tools/devtool/command_registry.h"
#include "tools/devtool/devtool_context.h"
#include "tools/devtool/kit_screenshot.h"
#include "tools/devtool/screen_options.h"
#include "tools/devtool/screen_session.h"

#include <QAccessible>
#include <QApplication>
#include <QKeySequence>
#include <QTest>

namespace orbvane::devtool::ui_command {
namespace {

// The same Needs value feeds both the usage text and the parser of a subcommand, so the options it
// lists and those it takes cannot drift apart.
constexpr ScreenOptions::Needs kScreenshotNeeds{.out = true, .size = true, .kit = true};
constexpr ScreenOptions::Needs kTextsNeeds{.kit = true};
constexpr ScreenOptions::Needs kKeysNeeds{.words = true};
const CommandSyntax kScreenshot{"ui", {"screenshot " + Args::usage(ScreenOptions::table(kScreenshotNeeds))}};
const CommandSyntax kTexts{"ui", {"texts " + Args::usage(ScreenOptions::table(kTextsNeeds))}};
const CommandSyntax kKeys{"ui", {"keys " + Args::usage(ScreenOptions::table(kKeysNeeds)) + " KEY..."}};
// Must stay below the three syntaxes whose forms it joins: objects in one source file are
// initialised from top to bottom, and kSyntax would otherwise read them before they are built.
const CommandSyntax kSyntax{"ui", kScreenshot.forms + kTexts.forms + kKeys.forms,
                            "a page of the app drawn offscreen and read or driven, with data from a fixture"};

int screenshot(DevtoolContext& ctx, const QStringList& args)
{
    const ScreenOptions options = ScreenOptions::parse(args, kScreenshotNeeds, kScreenshot.usageText());
    // The kit needs no app data, so it is drawn without opening a session.
    if (options.kit)
        return kitScreenshot(options);
    ScreenSession session(ctx, options);
    // save() reports failure only through its result. It is turned into an error here, as a
    // missing file would otherwise look like success.
    if (!session.view().grab().save(options.out, "PNG"))
        throw AppError(QStringLiteral("cannot write %1").arg(options.out));
    session.finish();
    return 0;
}

int texts(DevtoolContext& ctx, const QStringList& args)
{
    const ScreenOptions options = ScreenOptions::parse(args, kTextsNeeds, kTexts.usageText());
    if (options.kit) {
        // The gallery is owned here and must live until its widgets have been read.
        const std::unique_ptr<QWidget> gallery = kitWindow(options);
        ctx.out() << QString::fromStdString(ScreenReader::toJson(ScreenReader::read(gallery.get())).dump(2)) << "\n";
        return 0;
    }
    ScreenSession session(ctx, options);
    const auto items = ScreenReader::read(&session.view());
    ctx.out() << QString::fromStdString(ScreenReader::toJson(items).dump(2)) << "\n";
    session.finish();
    return 0;
}

// Turns a word into one key with its modifiers: "Alt+Left" becomes the left arrow with Alt held.
// An empty word has a count of 0 and "Ctrl+K, Ctrl+C" a count of 2, so both are refused, as is a
// name Qt does not know.
QKeyCombination keyOf(const QString& word)
{
    const QKeySequence sequence = QKeySequence::fromString(word, QKeySequence::PortableText);
    if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown)
        throw UsageError(QStringLiteral("not a key: %1").arg(word).toStdString());
    return sequence[0];
}

// Gives the accessible name of the focused widget, the one a screen reader would use. The result
// is empty when nothing has the focus or the widget has no accessible interface.
QString focusedName()
{
    QWidget* focused = QApplication::focusWidget();
    QAccessibleInterface* node = focused ? QAccessible::queryAccessibleInterface(focused) : nullptr;
    return node ? node->text(QAccessible::Name) : QString();
}

int keys(DevtoolContext& ctx, const QStringList& args)
{
    const ScreenOptions options = ScreenOptions::parse(args, kKeysNeeds, kKeys.usageText());
    QList<QKeyCombination> combinations;
    // The words are parsed before the session is opened, so a misspelt key fails before a page is
    // built or a line printed.
    for (const QString& word : options.words)
        combinations.append(keyOf(word));
    ScreenSession session(ctx, options);
    RootView& view = session.view();
    // Qt reports a focus widget only while one of the application's windows is active, so the
    // window is activated and the events settled before the first key.
    view.activateWindow();
    ScreenSession::settle();
    for (qsizetype i = 0; i < combinations.size(); ++i) {
        // Looked up again for each key, because the one before may have moved the focus or
        // replaced the page. Without a focused widget the key goes to the root view.
        QWidget* target = QApplication::focusWidget();
        QTest::keyClick(target ? target : &view, combinations.at(i).key(), combinations.at(i).keyboardModifiers());
        // Lets the key's effects finish first; the location and the focus read below would
        // otherwise still be those from before the key.
        ScreenSession::settle();
        nlohmann::ordered_json line;
        line["key"] = options.words.at(i);
        line["location"] = session.container().shell().router().location();
        line["focused"] = focusedName();
        ctx.out() << QString::fromStdString(line.dump()) << "\n";
    }
    session.finish();
    return 0;
}

int uiCommand(DevtoolContext& ctx, const QStringList& args)
{
    // value(0) does not fail on an empty list, so a call without arguments ends at the usage error
    // below.
    const QString sub = args.value(0);
    if (sub == QLatin1String("screenshot"))
        return screenshot(ctx, args.mid(1));
    if (sub == QLatin1String("texts"))
        return texts(ctx, args.mid(1));
    if (sub == QLatin1String("keys"))
        return keys(ctx, args.mid(1));
    throw UsageError(QStringLiteral("usage: ui screenshot|texts|keys ... (ui --help lists their options)"));
}

} // namespace

ORBVANE_DEVTOOL_COMMAND(kSyntax, uiCommand);

} // namespace orbvane::devtool::ui_command
