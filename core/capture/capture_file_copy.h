#pragma once

#include <QString>

#include <QCoroTask>

namespace orbvane {

class Executors;

// Copies FROM to TO (which must not exist) on the I/O workers; false on any
// failure, with a partial copy removed.
QCoro::Task<bool> copyCapturedFile(Executors& executors, QString from, QString to);
// Creates FOLDER with its missing parents; false when it is not a folder
// afterwards.
bool ensureFolder(const QString& folder);

} // namespace orbvane
