#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <tl/expected.hpp>

namespace orbvane {

// Writes `data` to a temporary file in the target's folder, flushes it and
// renames it over `path`, so readers see either the old or the new file,
// never a partial one. Creates the folder when missing. `permissions`, when
// given, is applied before the rename. On failure, says why.
tl::expected<void, QString> writeFileAtomically(const QString& path, const QByteArray& data,
                                                QFileDevice::Permissions permissions = {});

} // namespace orbvane
