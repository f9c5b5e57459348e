#pragma once

#include "core/util/value_notifier.h"
#include "features/viewers/photo_fit.h"
#include "features/viewers/viewer_page_kind.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <functional>
#include <optional>

namespace orbvane {

class AppLocalizations;
class AppPreferences;

// What the pager shows.
struct FileViewerView {
    QStringList files;
    int index = 0;
    // The current file's name; empty without files.
    QString title;
    // "2/5", only from two files on.
    QString counter;
    bool left = false;
    bool right = false;
    bool arrowsVisible = true;
    // While two fingers pinch a page it does not swipe.
    bool pageLock = false;
    PhotoFit fit = PhotoFit::fit;
    ViewerPageKind page = ViewerPageKind::autoText;
    // The neighbours decoded ahead at the last page change.
    QStringList precached;
    // The delete question while it is asked.
    std::optional<QString> deleteQuestion;
    bool closed = false;

    bool empty() const { return files.isEmpty(); }
    friend bool operator==(const FileViewerView&, const FileViewerView&) = default;
};

// The full-screen pager over a folder's files: its own copy of the list,
// the page shown, the fit mode every photo page uses, arrows, keys and the
// delete of the current file.
class FileViewerModel : public ValueNotifier<FileViewerView> {
public:
    static constexpr int kPageAnimationMs = 250;
    using DeleteFn = std::function<QCoro::Task<bool>(QString)>;
    using PrecacheFn = std::function<void(const QString&)>;

    FileViewerModel(QStringList files, int index, DeleteFn onDelete, AppPreferences& prefs,
                    const AppLocalizations& texts, PrecacheFn precache, QObject* parent = nullptr);

    // Reads the stored fit and decodes the neighbours ahead.
    void start();

    // The page view settled on INDEX.
    void settle(int index);
    // One page back or forward; answers the page to move to, or none.
    std::optional<int> go(int delta);
    // Key-down events; repeats are not handled. Answers whether it was.
    bool key(int qtKey, bool repeat);
    // A tap that no control of the page took.
    void tap();
    void setPageLock(bool locked);
    QCoro::Task<void> setFit(PhotoFit fit);

    void requestDelete();
    QCoro::Task<void> answerDelete(bool yes);
    void close();

    QString currentPath() const;

private:
    FileViewerView viewAt(FileViewerView view) const;
    void precacheAround(int index);

    DeleteFn _onDelete;
    AppPreferences& _prefs;
    const AppLocalizations& _texts;
    PrecacheFn _precache;
};

} // namespace orbvane
