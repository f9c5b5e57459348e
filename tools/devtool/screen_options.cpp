/*
 * Turns the words of a screen command into a ScreenOptions value and applies its two scales to Qt.
 * The table of accepted options is built from what the command needs; parse() reads the words
 * through it, converts the values and then tests the rules that span several options, throwing
 * UsageError on a bad one. The window scale must be applied before the application object exists,
 * so it is read from the raw arguments. The font scale changes the application's font and so has
 * to come after that object is created.
 */
#include "tools/devtool/screen_options.h"

#include "tools/devtool/devtool_context.h"

#include <QFont>
#include <QGuiApplication>
#include <QUrl>

#include <algorithm>

namespace orbvane::devtool {
namespace {

// Accepts 1 to 10000. "0", "-5", "10001" and "12px" all throw, so callers get a usable number or
// no return. --picker-count goes through the same check.
int positiveNumber(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value <= 0 || value > 10000)
        throw UsageError(QStringLiteral("not a size in pixels: %1").arg(text).toStdString());
    return value;
}

// Both ends count as valid: 0.5 and 4 pass, 0.4 and 4.1 do not. It returns nothing instead of
// throwing because the callers differ: parse() reports the bad text, while the step before the
// application starts ignores it.
std::optional<double> scaleOf(const QString& text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || value < 0.5 || value > 4)
        return std::nullopt;
    return value;
}

QString httpBase(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) ||
        url.host().isEmpty() || text.endsWith(u'/'))
        throw UsageError(QStringLiteral("not an http(s) base without a trailing slash: %1").arg(text).toStdString());
    return text;
}

} // namespace

BillingApiOptions ScreenOptions::parseApiBases(const QString& text)
{
    const QStringList bases = text.split(u',');
    if (bases.size() != 2)
        throw UsageError("--api-bases takes two bases: ACCOUNT,RELAY");
    BillingApiOptions options;
    options.accountBase = httpBase(bases.at(0));
    options.relayBase = httpBase(bases.at(1));
    return options;
}

ArgTable ScreenOptions::table(Needs needs)
{
    // The last field marks an option as required. --route is required unless the command also
    // offers --kit, since parse() then takes one or the other.
    ArgTable table{{"--route", ArgKind::value, "PATH", !needs.kit}};
    if (needs.kit)
        table.append({"--kit", ArgKind::flag});
    table.append({
        {"--width", ArgKind::value, "W", needs.size},
        {"--height", ArgKind::value, "H", needs.size},
        {"--dark", ArgKind::flag},
        {"--lang", ArgKind::value, "CODE"},
        {"--scale", ArgKind::value, "F"},
        {"--font-scale", ArgKind::value, "F"},
        {"--fixture", ArgKind::value, "FILE"},
        {"--open", ArgKind::value, "NAME"},
        {"--root", ArgKind::value, "DIR"},
        {"--open-dir", ArgKind::value, "SUB"},
        {"--select", ArgKind::list, "NAME"},
        {"--picker-count", ArgKind::value, "N"},
        {"--picker-confirm", ArgKind::value, "TEXT"},
        {"--drag-over", ArgKind::flag},
        {"--open-browse", ArgKind::value, "URL"},
        {"--user", ArgKind::value, "U"},
        {"--pass", ArgKind::value, "P"},
        {"--fake-runner", ArgKind::value, "FILE"},
        {"--calls", ArgKind::value, "FILE"},
        {"--api-bases", ArgKind::value, "ACCOUNT,RELAY"},
        {"--pin", ArgKind::value, "P"},
        {"--locked", ArgKind::flag},
        {"--no-keychain", ArgKind::flag},
    });
    if (needs.out)
        table.append({"--out", ArgKind::value, "FILE.png", true});
    return table;
}

ScreenOptions ScreenOptions::parse(const QStringList& words, Needs needs, const QString& usage)
{
    const Args args = Args::parse(words, table(needs), Args::Order::optionsFirst);
    ScreenOptions options;
    options.route = args.value("--route");
    options.kit = args.flag("--kit");
    // has() guards the conversion: an absent option would arrive as empty text, which
    // positiveNumber() refuses. When absent, the member keeps its default.
    if (args.has("--width"))
        options.width = positiveNumber(args.value("--width"));
    if (args.has("--height"))
        options.height = positiveNumber(args.value("--height"));
    options.dark = args.flag("--dark");
    // optional() keeps "not given" apart from a given value, which value() does not. The --pin
    // rule below relies on that difference.
    options.language = args.optional("--lang");
    if (const auto text = args.optional("--scale")) {
        const auto scale = scaleOf(*text);
        if (!scale)
            throw UsageError(QStringLiteral("not a scale from 0.5 to 4: %1").arg(*text).toStdString());
        options.scale = *scale;
    }
    if (const auto text = args.optional("--font-scale")) {
        const auto scale = scaleOf(*text);
        if (!scale)
            throw UsageError(QStringLiteral("not a font scale from 0.5 to 4: %1").arg(*text).toStdString());
        options.fontScale = *scale;
    }
    options.fixtureFile = args.value("--fixture");
    options.openName = args.value("--open");
    options.rootDir = args.value("--root");
    options.openDir = args.value("--open-dir");
    options.selectNames = args.list("--select");
    if (args.has("--picker-count"))
        options.pickerCount = positiveNumber(args.value("--picker-count"));
    options.pickerConfirm = args.optional("--picker-confirm");
    options.dragOver = args.flag("--drag-over");
    options.openBrowse = args.value("--open-browse");
    options.browseUser = args.value("--user");
    options.browsePassword = args.value("--pass");
    options.fakeRunnerFile = args.value("--fake-runner");
    options.callsFile = args.value("--calls");
    if (const auto bases = args.optional("--api-bases"))
        options.apiBases = parseApiBases(*bases);
    options.out = args.value("--out");
    options.pin = args.optional("--pin");
    options.locked = args.flag("--locked");
    options.noKeychain = args.flag("--no-keychain");
    options.words = args.words();
    const bool sized = args.has("--width") && args.has("--height");
    // The equality tests catch both wrong cases at once. With neither --route nor --kit it
    // compares true with true, with both it compares false with false, and each is an error, so
    // exactly one must be given. Likewise plain words must be present when needed and absent when
    // not. --locked also requires --pin.
    if (options.route.isEmpty() == !options.kit || (needs.out && options.out.isEmpty()) || (needs.size && !sized) ||
        (needs.words == options.words.isEmpty()) || (options.locked && !options.pin))
        throw UsageError(usage.toStdString());
    return options;
}

void ScreenOptions::applyScaleBeforeApplication(int argc, char** argv)
{
    // Starts at 1 to skip the program name and stops one short of the end, so argv[i + 1] is there
    // to read.
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) != "--scale")
            continue;
        // "--scale 1.5" sets QT_SCALE_FACTOR to 1.5. A bad value leaves the variable as it was,
        // and parse() reports it later. The search ends at the first --scale either way.
        if (const auto scale = scaleOf(QString::fromLocal8Bit(argv[i + 1])))
            qputenv("QT_SCALE_FACTOR", QByteArray::number(*scale));
        return;
    }
}

void ScreenOptions::applyFontScale() const
{
    if (fontScale == 1.0)
        return;
    // A QFont sized in pixels reports a point size of -1, so the test below tells which unit to
    // scale. At 1.5, 10 points become 15, and 13 pixels become 19.5, rounded to 20. The lower
    // bound of 1 is there because setPixelSize() needs a size above zero.
    QFont font = QGuiApplication::font();
    // The desktop states its font in points, or now and then in pixels.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * fontScale);
    else
        font.setPixelSize(std::max(1, qRound(font.pixelSize() * fontScale)));
    QGuiApplication::setFont(font);
}

} // namespace orbvane::devtool
