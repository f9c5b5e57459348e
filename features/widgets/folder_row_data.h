#pragma once

#include <QString>
#include <QVariant>

namespace orbvane {

// What a folder picker's row of the folder NAME shows for ROLE (the
// RowListModel roles): the name, a folder icon and a chevron that points
// the way the interface reads.
QVariant folderRowData(const QString& name, int role);

} // namespace orbvane
