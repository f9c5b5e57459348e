#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace orbvane {

class UiGenerationNotifier;

// The outermost view around the app lock gate and every page: builds its
// child from the factory, and when the UI generation rises throws the whole
// child tree away (with all of its view-local state) and builds a fresh
// one. Services and notifiers keep their state, so a locked app stays
// locked.
class UiSelfHealScope : public QWidget {
    Q_OBJECT
public:
    using Factory = std::function<QWidget*()>;

    UiSelfHealScope(UiGenerationNotifier& generation, Factory buildChild, QWidget* parent = nullptr);

    QWidget* child() const { return _child; }

private:
    void rebuild();

    UiGenerationNotifier& _generation;
    Factory _buildChild;
    QPointer<QWidget> _child;
};

} // namespace orbvane
