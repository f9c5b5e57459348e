#include "features/shell/root_view.h"

#include "features/providers/app_container.h"

#include <QLabel>
#include <QVBoxLayout>

namespace orbvane {

RootView::RootView(AppContainer& container, QWidget* parent) : QWidget(parent), _container(container)
{
    setObjectName(QStringLiteral("rootView"));
    auto* layout = new QVBoxLayout(this);
    // The product's name is the same in every language, so no message holds it.
    auto* title = new QLabel(QStringLiteral("Halvora Connect"), this);
    title->setObjectName(QStringLiteral("appTitle"));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
}

} // namespace orbvane
