#pragma once

#include <QString>

#include <optional>

class QPdfDocument;

namespace orbvane {

// Zoom of the PDF page, as a factor of the page width fitted to the view.
inline constexpr double kPdfMinZoom = 1.0;
inline constexpr double kPdfMaxZoom = 20.0;

struct PdfOpenResult {
    int pages = 0;
    // None when it opened; else why not ("not found", "not a PDF",
    // "password", "unsupported", "error").
    std::optional<QString> error;
};

// Opens PATH into DOCUMENT and says how it went.
PdfOpenResult loadPdfDocument(QPdfDocument& document, const QString& path);
PdfOpenResult openPdfDocument(const QString& path);

} // namespace orbvane
