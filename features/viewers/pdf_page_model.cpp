/*
 * Opens PDF documents and works out how far a page can be zoomed before its picture passes a pixel
 * budget. Both open functions turn Qt's load error into a short word, and with an error the page
 * count stays 0.
 */
#include "features/viewers/pdf_page_model.h"

#include <QPdfDocument>

#include <cmath>

namespace orbvane {
namespace {

std::optional<QString> errorWord(QPdfDocument::Error error)
{
    switch (error) {
    case QPdfDocument::Error::None:
        return std::nullopt;
    case QPdfDocument::Error::FileNotFound:
        return QStringLiteral("not found");
    case QPdfDocument::Error::InvalidFileFormat:
        return QStringLiteral("not a PDF");
    case QPdfDocument::Error::IncorrectPassword:
        return QStringLiteral("password");
    case QPdfDocument::Error::UnsupportedSecurityScheme:
        return QStringLiteral("unsupported");
    default:
        return QStringLiteral("error");
    }
}

} // namespace

double pdfZoomCap(const QSizeF& points, double pixelsPerPoint, qint64 budget)
{
    const double area = points.width() * points.height() * pixelsPerPoint * pixelsPerPoint;
    if (area <= 0)
        return 1.0;
    // Zoom stretches both sides, so pixels grow with its square. A page of 612 x 792 points at 1
    // pixel a point covers 484,704 pixels; a budget of 16,777,216 is 34.6 times that, so the cap
    // is about 5.88.
    return std::sqrt(double(budget) / area);
}

PdfOpenResult loadPdfDocument(QPdfDocument& document, const QString& path)
{
    const QPdfDocument::Error error = document.load(path);
    PdfOpenResult result;
    result.error = errorWord(error);
    result.pages = result.error ? 0 : document.pageCount();
    return result;
}

PdfOpenResult openPdfDocument(const QString& path)
{
    // The document lives only for this call: the caller keeps the page count and the error, not an
    // open file.
    QPdfDocument document;
    return loadPdfDocument(document, path);
}

} // namespace orbvane
