#pragma once

#include <QSizeF>
#include <QString>

#include <optional>

class QPdfDocument;

namespace orbvane {

// Zoom of the PDF page, as a factor of the page width fitted to the view.
inline constexpr double kPdfMinZoom = 1.0;
inline constexpr double kPdfMaxZoom = 20.0;

// A page renders within this many pixels (a 64 MB picture) whatever its
// shape: past it the zoom is lowered.
inline constexpr qint64 kPdfPagePixels = qint64(16) << 20;

// The largest zoom factor at which a page of POINTS renders within BUDGET
// pixels, where a factor of 1 gives PIXELS_PER_POINT pixels a point.
double pdfZoomCap(const QSizeF& points, double pixelsPerPoint, qint64 budget = kPdfPagePixels);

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
