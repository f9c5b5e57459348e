#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <optional>

namespace orbvane {

class ModalOverlay;

// Opens DIALOG and completes with the text it closed with, none when it
// was dismissed (or went without a result).
QCoro::Task<std::optional<QString>> textResultOf(QPointer<ModalOverlay> dialog);

} // namespace orbvane
