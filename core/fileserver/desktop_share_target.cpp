#include "core/fileserver/desktop_share_target.h"

namespace orbvane {

QCoro::Task<void> DesktopShareTarget::install(QString)
{
    co_return;
}

} // namespace orbvane
