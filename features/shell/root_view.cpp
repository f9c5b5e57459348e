#include "features/shell/root_view.h"

#include "features/providers/app_container.h"
#include "l10n/app_localizations.h"

#include <QLabel>
#include <QVBoxLayout>

namespace orbvane {

RootView::RootView(AppContainer& container, QWidget* parent) : QWidget(parent), _container(container)
{
    setObjectName(QStringLiteral("rootView"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(AppLocalizations().appTitle(), this);
    title->setObjectName(QStringLiteral("appTitle"));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
}

} // namespace orbvane
