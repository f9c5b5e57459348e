#pragma once

#include <QWidget>

class QPdfDocument;
class QPdfView;

namespace orbvane {

class AppLocalizations;

// A PDF's pages stacked on white, zoomed with the wheel (with Control) from
// 1 to 20 times the fitted width; a document that does not open shows the
// PDF icon in its place.
class PdfPageView : public QWidget {
    Q_OBJECT
public:
    PdfPageView(const QString& path, const AppLocalizations& texts, QWidget* parent = nullptr);

    int pageCount() const;
    bool failed() const { return _failed; }
    double zoom() const { return _zoom; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyZoom();

    QPdfDocument* _document;
    QPdfView* _view;
    double _zoom = 1.0;
    bool _failed = false;
};

} // namespace orbvane
