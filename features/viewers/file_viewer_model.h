#pragma once

#include "features/viewers/pager_model.h"
#include "features/viewers/photo_fit.h"
#include "features/viewers/viewer_page_kind.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <functional>
#include <optional>

namespace orbvane {

// What the pager over local files shows.
struct FileViewerView : PagerView {
    QStringList files;
    ViewerPageKind page = ViewerPageKind::autoText;
    // The neighbours decoded ahead at the last page change.
    QStringList precached;

    bool empty() const { return files.isEmpty(); }
    friend bool operator==(const FileViewerView&, const FileViewerView&) = default;
};

// The full-screen pager over a folder's files (PagerModel): each page's kind
// from its name, the fit read from the preferences at the start, and the
// neighbouring photos decoded ahead.
class FileViewerModel : public PagerModel<FileViewerView, QString, &FileViewerView::files> {
public:
    using PrecacheFn = std::function<void(const QString&)>;

    FileViewerModel(QStringList files, int index, DeleteFn onDelete, AppPreferences& prefs,
                    const AppLocalizations& texts, PrecacheFn precache, QObject* parent = nullptr);

    // Reads the stored fit and decodes the neighbours ahead.
    void start();

    QString currentPath() const;

private:
    QString titleOf(const QString& path) const override;
    void decorate(FileViewerView& view) const override;
    void precacheAround(int index) override;

    PrecacheFn _precache;
};

} // namespace orbvane
