#pragma once

#include "features/screens/screen.h"

namespace orbvane {

class PdfPageView;

// A downloaded remote PDF under its name: pages in one column, zoom from 1
// to 20 times. Escape closes it; the downloaded file goes with the page.
class WebDavPdfViewer : public Screen {
    Q_OBJECT
public:
    WebDavPdfViewer(const ScreenContext& context, QString path, QString name, QWidget* parent = nullptr);
    ~WebDavPdfViewer() override;

    PdfPageView& view() { return *_view; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString _path;
    PdfPageView* _view;
};

} // namespace orbvane
