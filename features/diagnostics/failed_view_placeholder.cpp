/*
 * Runs a view builder and brings a throw and a null result onto one path: the failure is recorded,
 * a self-heal is scheduled and an empty widget is returned.
 */
#include "features/diagnostics/failed_view_placeholder.h"

#include "core/diagnostics/error_reporter.h"

#include <exception>

namespace orbvane {

QWidget* FailedViewPlaceholder::buildOr(ErrorReporter& reporter, const std::function<QWidget*()>& build,
                                        const QString& where)
{
    QString failure;
    try {
        if (QWidget* view = build())
            return view;
        failure = QStringLiteral("view builder returned nothing");
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("unknown exception");
    }
    reporter.record(QString::fromLatin1(ErrorReporter::kToolkitKind), failure, std::nullopt, where);
    reporter.scheduleSelfHeal();
    // Made without a parent, so whoever receives it has to place it or delete it.
    auto* empty = new QWidget;
    empty->setFixedSize(0, 0);
    return empty;
}

} // namespace orbvane
