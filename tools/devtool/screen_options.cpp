#include "tools/devtool/screen_options.h"

#include "tools/devtool/devtool_context.h"

#include <QUrl>

namespace orbvane::devtool {
namespace {

int positiveNumber(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value <= 0 || value > 10000)
        throw UsageError(QStringLiteral("not a size in pixels: %1").arg(text).toStdString());
    return value;
}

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

BillingApiOptions apiBasesOf(const QString& text)
{
    const QStringList bases = text.split(u',');
    if (bases.size() != 2)
        throw UsageError("--api-bases takes two bases: ACCOUNT,RELAY");
    BillingApiOptions options;
    options.accountBase = httpBase(bases.at(0));
    options.relayBase = httpBase(bases.at(1));
    return options;
}

} // namespace

const char* ScreenOptions::commonUsage()
{
    return "--route PATH [--width W --height H] [--dark] [--lang CODE] [--scale F] [--fixture FILE] [--open NAME] "
           "[--root DIR] [--fake-runner FILE] [--calls FILE] [--api-bases ACCOUNT,RELAY] [--pin P [--locked]]";
}

ScreenOptions ScreenOptions::parse(QStringList args, Needs needs, const char* usage)
{
    ScreenOptions options;
    bool widthGiven = false;
    bool heightGiven = false;
    while (!args.isEmpty() && args.first().startsWith(QLatin1String("--"))) {
        const QString option = args.takeFirst();
        if (option == QLatin1String("--dark")) {
            options.dark = true;
            continue;
        }
        if (option == QLatin1String("--locked")) {
            options.locked = true;
            continue;
        }
        if (option == QLatin1String("--kit") && needs.kit) {
            options.kit = true;
            continue;
        }
        if (args.isEmpty())
            throw UsageError(usage);
        const QString value = args.takeFirst();
        if (option == QLatin1String("--route")) {
            options.route = value;
        } else if (option == QLatin1String("--width")) {
            options.width = positiveNumber(value);
            widthGiven = true;
        } else if (option == QLatin1String("--height")) {
            options.height = positiveNumber(value);
            heightGiven = true;
        } else if (option == QLatin1String("--lang")) {
            options.language = value;
        } else if (option == QLatin1String("--scale")) {
            const auto scale = scaleOf(value);
            if (!scale)
                throw UsageError(QStringLiteral("not a scale from 0.5 to 4: %1").arg(value).toStdString());
            options.scale = *scale;
        } else if (option == QLatin1String("--fixture")) {
            options.fixtureFile = value;
        } else if (option == QLatin1String("--open")) {
            options.openName = value;
        } else if (option == QLatin1String("--root")) {
            options.rootDir = value;
        } else if (option == QLatin1String("--fake-runner")) {
            options.fakeRunnerFile = value;
        } else if (option == QLatin1String("--calls")) {
            options.callsFile = value;
        } else if (option == QLatin1String("--api-bases")) {
            options.apiBases = apiBasesOf(value);
        } else if (option == QLatin1String("--pin")) {
            options.pin = value;
        } else if (option == QLatin1String("--out") && needs.out) {
            options.out = value;
        } else {
            throw UsageError(usage);
        }
    }
    options.words = args;
    if (options.route.isEmpty() == !options.kit || (needs.out && options.out.isEmpty()) ||
        (needs.size && !(widthGiven && heightGiven)) || (needs.words == options.words.isEmpty()) ||
        (options.locked && !options.pin))
        throw UsageError(usage);
    return options;
}

void ScreenOptions::applyScaleBeforeApplication(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) != "--scale")
            continue;
        if (const auto scale = scaleOf(QString::fromLocal8Bit(argv[i + 1])))
            qputenv("QT_SCALE_FACTOR", QByteArray::number(*scale));
        return;
    }
}

} // namespace orbvane::devtool
