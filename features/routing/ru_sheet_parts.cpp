/*
 * Supplies themed labels, the emptying of a row layout and a wrapper that ends a coroutine's
 * failure in the error log.
 */
#include "features/routing/ru_sheet_parts.h"

#include "core/diagnostics/error_reporter.h"
#include "features/widgets/heading_label.h"
#include "theme/theme_scope.h"

#include <QLabel>
#include <QVBoxLayout>

#include <exception>

namespace orbvane {

QLabel* ruSheetTitle(const QString& text, QWidget* parent)
{
    auto* title = new HeadingLabel(text, parent);
    QFont font = ThemeScope::of(parent).font(TextRole::TitleMedium);
    font.setWeight(QFont::Bold);
    title->setFont(font);
    return title;
}

QLabel* ruSheetNote(const QString& text, QWidget* parent)
{
    auto* note = new QLabel(text, parent);
    note->setWordWrap(true);
    note->setFont(ThemeScope::of(parent).font(TextRole::BodySmall));
    return note;
}

QLabel* ruSheetMessage(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

// takeAt hands over the layout item, which is deleted at once, but not the widget. The widget
// waits for the event loop because the signal being handled may come from that very row.
void clearRuSheetRows(QVBoxLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
}

// WORK and WHERE are taken by value so that they live through the wait; REPORTER must outlive it.
// Exceptions not derived from std::exception pass on to the caller.
QCoro::Task<void> recordingFailure(QCoro::Task<void> work, ErrorReporter& reporter, QString where)
{
    try {
        co_await std::move(work);
    } catch (const std::exception& error) {
        reporter.record(QStringLiteral("Exception"), QString::fromUtf8(error.what()), std::nullopt, where);
    }
}

} // namespace orbvane
