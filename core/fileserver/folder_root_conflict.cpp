/*
 * Keeps the message as a member, so what() can return a pointer without allocating.
 */
#include "core/fileserver/folder_root_conflict.h"

#include "core/util/json_text.h"

namespace orbvane {

// toString() reads _otherRoot, which must therefore stay declared before _what.
FolderRootConflict::FolderRootConflict(QString otherRoot) : _otherRoot(std::move(otherRoot)), _what(toStd(toString()))
{
}

QString FolderRootConflict::toString() const
{
    return QStringLiteral("FolderRootConflict(") + _otherRoot + QLatin1Char(')');
}

} // namespace orbvane
