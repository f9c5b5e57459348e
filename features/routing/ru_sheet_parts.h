#pragma once

#include <QCoroTask>
#include <QString>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace orbvane {

class ErrorReporter;

// The pieces the Russian apps and sites sheets share.

// The sheet's bold title, read as a heading.
QLabel* ruSheetTitle(const QString& text, QWidget* parent);
// A wrapped line in the small body style.
QLabel* ruSheetNote(const QString& text, QWidget* parent);
// A centred message in place of the list ("Nothing found", ...).
QLabel* ruSheetMessage(const QString& text, QWidget* parent);
// Takes every row out of LAYOUT; their widgets go once control returns.
void clearRuSheetRows(QVBoxLayout* layout);
// Runs WORK; a failure is written to the error log under WHERE, since the
// sheet has nothing else to show for it.
QCoro::Task<void> recordingFailure(QCoro::Task<void> work, ErrorReporter& reporter, QString where);

} // namespace orbvane
