#pragma once

#include <QWidget>

namespace orbvane {

// A wrapper that shows its one child unchanged, filling it: the place in
// the root view's chain that a later view (the self-heal scope, the app
// lock gate, the floating-button host) takes over.
class PassThroughView : public QWidget {
    Q_OBJECT
public:
    PassThroughView(const QString& name, QWidget* parent = nullptr);

    void setContent(QWidget* content);
    QWidget* content() const { return _content; }

private:
    QWidget* _content = nullptr;
};

} // namespace orbvane
