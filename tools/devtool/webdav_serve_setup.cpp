#include "tools/devtool/webdav_serve_setup.h"

#include "core/fileserver/file_hash_cache.h"
#include "core/fileserver/file_trash.h"
#include "core/fileserver/folder_index.h"

#include <QFileInfo>

namespace orbvane::devtool {

WebDavServeSetup::WebDavServeSetup(WebDavServerConfig& config, QString device, int trashDays, QString stateDir)
    : _config(config), _device(std::move(device)), _trashDays(trashDays), _stateDir(std::move(stateDir))
{
}

QCoro::Task<void> WebDavServeSetup::prepare()
{
    if (_trashDays >= 0)
        _config.trash = std::make_shared<FileTrash>(_config.root, _trashDays);
    if (!_device.isEmpty()) {
        FolderIndex::Options options;
        options.stateDir = _stateDir;
        _config.index = std::make_shared<FolderIndex>(_device, _config.root, _config.hashCache.get(), options);
        co_await _config.index->load();
        co_await _config.index->scan();
    }
}

QCoro::Task<void> WebDavServeSetup::finish()
{
    if (_config.index)
        co_await _config.index->flush();
    _config.hashCache.get().flush();
}

} // namespace orbvane::devtool
