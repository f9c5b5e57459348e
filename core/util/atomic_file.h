#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

namespace orbvane {

// Writes `data` to a temporary file in the target's folder, flushes it and
// renames it over `path`, so readers see either the old or the new file,
// never a partial one. Creates the folder when missing. `permissions`, when
// given, is applied before the rename. On failure returns false and says
// why in `error`.
bool writeFileAtomically(const QString& path, const QByteArray& data, QString* error = nullptr,
                         QFileDevice::Permissions permissions = {});

} // namespace orbvane
