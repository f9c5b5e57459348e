/*
 * Holds a single child made by a factory and replaces it when the generation notifier reports a
 * change; the constructor makes the first child through the same rebuild().
 */
#include "features/diagnostics/ui_self_heal_scope.h"

#include "core/diagnostics/ui_generation_notifier.h"

#include <QVBoxLayout>

namespace orbvane {

UiSelfHealScope::UiSelfHealScope(UiGenerationNotifier& generation, Factory buildChild, QWidget* parent)
    : QWidget(parent), _generation(generation), _buildChild(std::move(buildChild))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    rebuild();
    connect(&_generation, &NotifierBase::changed, this, &UiSelfHealScope::rebuild);
}

void UiSelfHealScope::rebuild()
{
    if (_child) {
        // The old tree may be inside one of its own handlers right now.
        _child->hide();
        layout()->removeWidget(_child);
        _child->deleteLater();
    }
    // The factory must return a widget, not null, as the result is used at once.
    _child = _buildChild();
    _child->setParent(this);
    layout()->addWidget(_child);
    _child->show();
}

} // namespace orbvane
