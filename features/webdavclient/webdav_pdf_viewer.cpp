/*
 * Shows a PDF that is already on disk under a title bar and owns that file while the page lives:
 * the constructor hands the path to the page view, and the destructor removes the file.
 */
#include "features/webdavclient/webdav_pdf_viewer.h"

#include "features/screens/page_stack.h"
#include "features/screens/screen_context.h"
#include "features/viewers/pdf_page_view.h"
#include "features/widgets/app_bar.h"

#include <QFile>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace orbvane {

WebDavPdfViewer::WebDavPdfViewer(const ScreenContext& context, QString path, QString name, QWidget* parent)
    : Screen(context, parent), _path(std::move(path)), _view(new PdfPageView(_path, context.texts, this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new AppBar(name, this));
    column->addWidget(_view, 1);
    setWindowTitle(name);
    setFocusPolicy(Qt::StrongFocus);
}

WebDavPdfViewer::~WebDavPdfViewer()
{
    // The renderer lets go of the file first; a file that cannot be removed
    // stays in the temporary folder.
    delete _view;
    QFile::remove(_path);
}

void WebDavPdfViewer::keyPressEvent(QKeyEvent* event)
{
    // Auto-repeats of a held Escape go on to the base class, so one long press does not pop a page
    // here for each repeat.
    if (event->key() == Qt::Key_Escape && !event->isAutoRepeat()) {
        context().pages.pop();
        return;
    }
    Screen::keyPressEvent(event);
}

} // namespace orbvane
