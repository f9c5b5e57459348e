#include "core/webdav/browser_page.h"

#include "core/http/http_request.h"

#include <QFile>

#include <QHash>
#include <nlohmann/json.hpp>

namespace orbvane {
namespace {

QString htmlEscape(const QString& text)
{
    QString out = text.toHtmlEscaped();
    out.replace(QLatin1Char('\''), QLatin1String("&#39;"));
    return out;
}

// The template with every "{{key}}" text marker and "__ORBVANE_NAME__" token
// replaced in a single pass over the template: a value is never scanned
// again, so a request header that carries another token's text stays plain
// text instead of being expanded into script.
QByteArray filled(const QByteArray& page, const QHash<QByteArray, QByteArray>& values)
{
    QByteArray out;
    out.reserve(page.size() + 8 * 1024);
    qsizetype at = 0;
    while (at < page.size()) {
        const auto marker = page.indexOf("{{", at);
        const auto token = page.indexOf("__ORBVANE_", at);
        const bool markerFirst = marker >= 0 && (token < 0 || marker < token);
        const auto start = markerFirst ? marker : token;
        if (start < 0)
            break;
        const auto close = markerFirst ? page.indexOf("}}", start + 2) : page.indexOf("__", start + 10);
        const auto end = close < 0 ? -1 : close + 2;
        const auto value = end < 0 ? values.constEnd() : values.constFind(page.mid(start, end - start));
        if (value == values.constEnd()) {
            out.append(page.constData() + at, start + 2 - at);
            at = start + 2;
            continue;
        }
        out.append(page.constData() + at, start - at);
        out.append(*value);
        at = end;
    }
    out.append(page.constData() + at, page.size() - at);
    return out;
}

// JSON text made safe to stand inside a <script> element.
QByteArray scriptSafe(const std::string& json)
{
    QByteArray out;
    out.reserve(static_cast<qsizetype>(json.size()) + 16);
    // "</script>" or "<!--" inside a string would end or bend the script
    // element; the two line separators end a string in older engines.
    for (const char c : json) {
        switch (c) {
        case '<':
            out += "\\u003c";
            break;
        case '>':
            out += "\\u003e";
            break;
        case '&':
            out += "\\u0026";
            break;
        default:
            out += c;
        }
    }
    out.replace("\xe2\x80\xa8", "\\u2028");
    out.replace("\xe2\x80\xa9", "\\u2029");
    return out;
}

QByteArray resourceText(const char* name)
{
    QFile file(QStringLiteral(":/orbvane/webdav/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("The browser page resource %s is not linked in", name);
    return file.readAll();
}

} // namespace

// The page is self-contained: style and script inline, every text from the
// map "T", every request to origin + BASE + server path. Its markup, style
// and script are kept as files (core/webdav/resources) and joined once.
const QByteArray& BrowserPage::pageTemplate()
{
    static const QByteArray page = [] {
        QByteArray html = resourceText("browser_page.html");
        html.replace("__ORBVANE_STYLE__\n", resourceText("browser_page.css"));
        html.replace("__ORBVANE_SCRIPT__\n", resourceText("browser_page.js"));
        return html;
    }();
    return page;
}

QByteArray BrowserPage::scriptString(const QString& value)
{
    return scriptSafe(nlohmann::json(value.toStdString()).dump());
}

QString BrowserPage::devicesAddress(const QByteArray& devicesHeader, const QString& prefix)
{
    bool ok = false;
    const int devices = devicesHeader.trimmed().toInt(&ok);
    if (!ok || devices <= 1 || prefix.isEmpty())
        return {};
    QStringList parts;
    for (const auto& part : prefix.split(QLatin1Char('/')))
        if (!part.isEmpty())
            parts.append(part);
    if (parts.size() < 2)
        return {};
    parts.removeLast();
    return '/' + parts.join(QLatin1Char('/')) + '/';
}

QByteArray BrowserPage::render(const QString& lang, const HttpRequest& request, bool readOnly)
{
    const auto& map = texts(lang);
    QHash<QByteArray, QByteArray> values;
    for (const auto& [key, value] : map.items()) {
        if (value.is_string())
            values.insert("{{" + QByteArray::fromStdString(key) + "}}",
                          htmlEscape(QString::fromStdString(value.get<std::string>())).toUtf8());
    }
    const bool shareMode = request.headers.value("X-Orbvane-Share") == "1";
    const QString prefix = QString::fromUtf8(request.headers.value("X-Forwarded-Prefix"));
    const QString auth = shareMode ? QString() : QString::fromUtf8(request.headers.value("authorization"));

    values.insert("__ORBVANE_T__", scriptSafe(map.dump()));
    values.insert("__ORBVANE_AUTH__", scriptString(auth));
    values.insert("__ORBVANE_BASE__", scriptString(prefix.endsWith('/') ? prefix.chopped(1) : prefix));
    values.insert("__ORBVANE_DEVICES__", scriptString(devicesAddress(request.headers.value("X-Fs-Devices"), prefix)));
    values.insert("__ORBVANE_ROSTYLE__",
                  readOnly ? "<style>#uplabel,#mkdir,#del,#mact,#tip,#drop{display:none!important}</style>" : "");
    values.insert("__ORBVANE_RO__", scriptString(readOnly ? QStringLiteral("1") : QString()));
    return filled(QByteArray(pageTemplate()), values);
}

} // namespace orbvane
