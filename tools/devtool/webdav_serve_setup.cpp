#include "tools/devtool/webdav_serve_setup.h"

namespace orbvane::devtool {

WebDavServeSetup::WebDavServeSetup(WebDavServerConfig& config, QString device, int trashDays, QString stateDir)
    : _config(config), _device(std::move(device)), _trashDays(trashDays), _stateDir(std::move(stateDir))
{
}

QCoro::Task<void> WebDavServeSetup::prepare()
{
    co_return;
}

void WebDavServeSetup::finish() {}

} // namespace orbvane::devtool
