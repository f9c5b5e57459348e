#pragma once

#include <QStringList>

namespace orbvane::devtool {

class DevtoolContext;

// viewer pager --dir DIR [--index N] [--fit NAME] [--delete-fails]: the
// pager over DIR's files, driven by commands on stdin.
int runPagerCommand(DevtoolContext& ctx, const QStringList& words);

} // namespace orbvane::devtool
