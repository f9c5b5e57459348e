#include "features/viewers/pdf_page_model.h"

#include <QPdfDocument>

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
    QPdfDocument document;
    return loadPdfDocument(document, path);
}

} // namespace orbvane
