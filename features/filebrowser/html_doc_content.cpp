#include "features/filebrowser/html_doc_content.h"

#include "core/files/svg_cost.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QPointer>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>

namespace orbvane {
namespace {

const QString kInlinePictureStart = QStringLiteral("data:image/");

bool endsInlineAddress(QChar ch)
{
    return ch == QLatin1Char('"') || ch == QLatin1Char('\'') || ch == QLatin1Char(')') || ch == QLatin1Char('>') ||
           ch.isSpace();
}

// Takes every "data:image/...;base64," address out of the HTML into
// pictures of their own, so the page's text keeps a short name instead and
// nothing is decoded while the page is laid out.
void takeInlinePictures(HtmlDocSource& source)
{
    const QString& html = source.html;
    QString out;
    qsizetype copied = 0;
    int count = 0;
    for (qsizetype at = html.indexOf(kInlinePictureStart, 0, Qt::CaseInsensitive); at >= 0;
         at = html.indexOf(kInlinePictureStart, at + 1, Qt::CaseInsensitive)) {
        qsizetype end = at + kInlinePictureStart.size();
        while (end < html.size() && !endsInlineAddress(html.at(end)))
            ++end;
        const QStringView address = QStringView(html).mid(at, end - at);
        const qsizetype comma = address.indexOf(QLatin1Char(','));
        if (comma < 0 || !address.left(comma).endsWith(QLatin1String(";base64"), Qt::CaseInsensitive))
            continue;
        const auto bytes =
            QByteArray::fromBase64Encoding(QByteArray::fromPercentEncoding(address.mid(comma + 1).toLatin1()));
        if (!bytes)
            continue;
        const QString name = QStringLiteral("inline-picture:%1").arg(count++);
        out += QStringView(html).mid(copied, at - copied);
        out += name;
        copied = end;
        at = end - 1;
        source.pictures.append({name, *bytes});
    }
    if (count == 0)
        return;
    out += QStringView(html).mid(copied);
    source.html = std::move(out);
}

QImage decodePictureWithin(const QByteArray& bytes, int pictureMb, qint64 left)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(pictureMb);
    if (!imageReaderWithinCost(reader))
        return {};
    const QSize size = reader.size();
    // A reader that cannot tell the size first is held by the picture's
    // own limit, then counted.
    if (size.isValid() && qint64(size.width()) * size.height() * 4 > left)
        return {};
    QImage image = reader.read();
    if (image.sizeInBytes() > left)
        return {};
    return image;
}

// Every picture the page names but does not carry (an address elsewhere,
// one past the budget, a data address of another form) becomes a blank
// one: the document then neither loads anything itself (it would read a
// data address, or a file, on the window's thread) nor loads its
// "missing" mark again for every reference at every layout, which took
// seconds for a page naming thousands.
void blankMissingPictures(QTextDocument& document, const QHash<QString, QImage>& carried)
{
    QImage blank(1, 1, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::transparent);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextCharFormat format = fragment.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            const QString name = format.toImageFormat().name();
            if (!carried.contains(name))
                document.addResource(QTextDocument::ImageResource, QUrl(name), blank);
        }
    }
}

} // namespace

HtmlDocContent prepareHtmlDoc(HtmlDocSource source, const HtmlDocBudget& budget)
{
    takeInlinePictures(source);
    HtmlDocContent content;
    qint64 left = budget.totalBytes;
    for (const auto& [name, bytes] : std::as_const(source.pictures)) {
        if (content.images.contains(name))
            continue;
        const QImage image = decodePictureWithin(bytes, budget.pictureMb, left);
        if (image.isNull())
            continue;
        left -= image.sizeInBytes();
        content.images.insert(name, image);
    }
    content.html = std::move(source.html);
    return content;
}

void buildHtmlDocument(HtmlDocContent& content, const QString& styleSheet, const QFont& font)
{
    auto* document = new QTextDocument;
    document->setDefaultFont(font);
    document->setDefaultStyleSheet(styleSheet);
    for (auto it = content.images.cbegin(); it != content.images.cend(); ++it)
        document->addResource(QTextDocument::ImageResource, QUrl(it.key()), it.value());
    document->setHtml(content.html);
    blankMissingPictures(*document, content.images);
    document->moveToThread(QCoreApplication::instance()->thread());
    // Copies of the content (a finished future keeps one) may outlive the
    // view that adopted the document and deleted it with itself.
    content.document.reset(document, [guard = QPointer<QTextDocument>(document)](QTextDocument*) {
        if (guard && !guard->parent())
            guard->deleteLater();
    });
}

qint64 decodedBytesOf(const HtmlDocContent& content)
{
    qint64 total = 0;
    for (const QImage& image : content.images)
        total += image.sizeInBytes();
    return total;
}

} // namespace orbvane
