#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace orbvane {

class ErrorReporter;

// What stands in for a view whose construction threw: the failure is
// recorded under the toolkit kind (with `where` as its place), a self-heal
// is scheduled, and an empty widget of zero size takes the view's place so
// that the rest of the screen still shows.
class FailedViewPlaceholder {
public:
    static QWidget* buildOr(ErrorReporter& reporter, const std::function<QWidget*()>& build, const QString& where);
};

} // namespace orbvane
