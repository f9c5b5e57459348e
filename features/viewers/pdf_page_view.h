#pragma once

#include "features/screens/page_work.h"

#include <QSet>
#include <QWidget>

class QPdfDocument;
class QPdfView;

namespace orbvane {

class AppLocalizations;

// A PDF's pages stacked on white, zoomed with the wheel (with Control) from
// 1 to 20 times the fitted width; a document that does not open shows the
// PDF icon in its place.
class PdfPageView : public QWidget, public PageWork {
    Q_OBJECT
public:
    PdfPageView(const QString& path, const AppLocalizations& texts, QWidget* parent = nullptr);

    int pageCount() const;
    bool failed() const { return _failed; }
    double zoom() const { return _zoom; }
    // While a page in sight has not come back from the renderer since the
    // pages were last laid out.
    bool pageWorkPending() const override;
    // The pixels of the largest page as the view renders it now.
    qint64 largestPagePixels() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyZoom();
    // Lowers the zoom until every page renders within kPdfPagePixels.
    void keepPagesWithinBudget();
    double pixelsPerPoint() const;

    QPdfDocument* _document;
    QPdfView* _view;
    // The pages rendered since the view last dropped its rendered pages
    // (a new zoom or width).
    QSet<int> _rendered;
    double _zoom = 1.0;
    bool _failed = false;
};

} // namespace orbvane
