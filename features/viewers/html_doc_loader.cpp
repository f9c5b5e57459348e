/*
 * Turns a local file into the HTML the viewer shows. loadLocalHtml reads, decodes and unpacks it,
 * and loadLocalHtmlContent passes that result on to prepareHtmlDoc.
 */
#include "features/viewers/html_doc_loader.h"

#include "core/capture/cf_html.h"
#include "core/files/file_kinds.h"
#include "features/viewers/mht_reader.h"

#include <QFile>
#include <QStringDecoder>

namespace orbvane {

std::optional<HtmlDocSource> loadLocalHtml(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it got before a failure, so only this check tells a partial read
    // from a whole file.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    // Stateless makes a character cut off at the end of the file an error instead of a remainder
    // held for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() converts only when its result becomes a QString. With auto here, hasError() would
    // be asked before any decoding was done.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    const QString lower = path.toLower();
    HtmlDocSource page{std::move(text), {}};
    if (isHtmlDocName(path) && (lower.endsWith(QLatin1String(".mht")) || lower.endsWith(QLatin1String(".mhtml"))))
        page = readMhtArchive(page.html);
    // Done after unpacking, so it also applies to the page taken out of a web archive.
    page.html = stripCfHtmlHeader(page.html);
    return page;
}

std::optional<HtmlDocContent> loadLocalHtmlContent(const QString& path)
{
    std::optional<HtmlDocSource> page = loadLocalHtml(path);
    if (!page)
        return std::nullopt;
    return prepareHtmlDoc(std::move(*page));
}

} // namespace orbvane
