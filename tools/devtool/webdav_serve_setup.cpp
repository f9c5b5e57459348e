/*
 * Adds a trash and a folder index to the server's config in prepare(), which webdavServe awaits
 * before starting the server, and writes the index and the hash cache out in finish(), after the
 * server has stopped.
 */
#include "tools/devtool/webdav_serve_setup.h"

#include "core/files/file_hash_cache.h"
#include "core/files/file_trash.h"
#include "core/files/folder_index.h"

#include <QFileInfo>

namespace orbvane::devtool {

WebDavServeSetup::WebDavServeSetup(WebDavServerConfig& config, FileHashCache& hashCache, QString device, int trashDays,
                                   QString stateDir)
    : _config(config), _hashCache(hashCache), _device(std::move(device)), _trashDays(trashDays),
      _stateDir(std::move(stateDir))
{
}

QCoro::Task<void> WebDavServeSetup::prepare()
{
    // Zero days still makes a trash; a negative number, such as the command's default of -1,
    // leaves it out.
    if (_trashDays >= 0)
        _config.trash = std::make_shared<FileTrash>(_config.root, _trashDays);
    if (!_device.isEmpty()) {
        FolderIndex::Options options;
        options.stateDir = _stateDir;
        _config.index = std::make_shared<FolderIndex>(_device, _config.root, _hashCache, options);
        co_await _config.index->load();
        co_await _config.index->scan();
    }
}

QCoro::Task<void> WebDavServeSetup::finish()
{
    if (_config.index)
        co_await _config.index->flush();
    _hashCache.flush();
}

} // namespace orbvane::devtool
