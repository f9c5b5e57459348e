#include "features/webdavclient/remote_folder_picker_model.h"

#include "core/diagnostics/error_reporter.h"
#include "core/util/hidden_characters.h"
#include "core/webdav/webdav_dav_client.h"
#include "features/webdavclient/webdav_browse_model.h"

#include <QPointer>
#include <QUrl>

namespace orbvane {
RemoteFolderPickerModel::RemoteFolderPickerModel(WebDavDavClient& client, QString rootUrl, AppLocalizations texts,
                                                 QObject* parent)
    : ValueNotifier(RemoteFolderPickerView{}, parent), _client(client),
      _texts(std::move(texts)), _path{WebDavBrowseModel::folderUrl(std::move(rootUrl))}
{
    showPath();
}

void RemoteFolderPickerModel::enter(int index)
{
    if (index < 0 || index >= _folders.size())
        return;
    _path.append(WebDavBrowseModel::folderUrl(_folders[index].href));
    showPath();
}

bool RemoteFolderPickerModel::enterName(const QString& name)
{
    for (int i = 0; i < _folders.size(); ++i) {
        if (_folders[i].name == name) {
            enter(i);
            return true;
        }
    }
    return false;
}

void RemoteFolderPickerModel::up()
{
    if (_path.size() < 2)
        return;
    _path.removeLast();
    showPath();
}

void RemoteFolderPickerModel::showPath()
{
    if (shown() != _requested) {
        _requested = shown();
        _listed = false;
        _folders.clear();
        ErrorReporter::runDetached(fetch(QPointer<RemoteFolderPickerModel>(this), _requested, ++_generation));
    }
    publishView();
}

QCoro::Task<void> RemoteFolderPickerModel::fetch(QPointer<RemoteFolderPickerModel> self, QString url,
                                                 quint64 generation)
{
    QList<WebDavEntry> entries;
    try {
        auto listing = self->_client.list(QUrl(url));
        entries = co_await std::move(listing);
    } catch (const std::exception&) {
        // The picker keeps its progress indicator: nothing to choose from.
        co_return;
    }
    if (!self || generation != self->_generation)
        co_return;
    QList<RemoteFolderPickerRow> folders;
    for (const WebDavEntry& entry : entries) {
        if (entry.isDir && WebDavBrowseModel::folderUrl(entry.href) != url)
            folders.append({withoutHiddenCharacters(entry.name), entry.href});
    }
    self->_folders = std::move(folders);
    self->_listed = true;
    self->publishView();
}

void RemoteFolderPickerModel::publishView()
{
    RemoteFolderPickerView view;
    view.title = _texts.fbMoveTo();
    view.shown = shown();
    view.canGoUp = _path.size() >= 2;
    view.upText = QStringLiteral("…");
    view.loading = !_listed;
    view.folders = _folders;
    view.emptyText = _listed && _folders.isEmpty() ? QStringLiteral("—") : QString();
    view.confirm = _texts.fbMoveHere();
    publish(view);
}

} // namespace orbvane
