#pragma once

#include <QStringList>
#include <QWidget>

#include <QCoroTask>

#include <functional>

class QMimeData;

namespace orbvane {

// A region over CHILD that takes files dragged in from the desktop's file
// manager or another application, and hands their local paths to its owner;
// it stores nothing itself.
//
//   auto* target = new FileDropTarget(list, parent);
//   target->setOnDrop([this](QStringList paths) { return storeDropped(paths); });
//   layout->addWidget(target);   // in place of the child
//
// Only "text/uri-list" is read. A drag carrying at least one local file URL
// is offered the copy action and lights the region up (the theme's primary
// colour at 12 % with a 2 px border, a layer that never takes the pointer);
// any other drag is refused and lights nothing. Leaving or dropping turns the
// light off. A drop gives the local paths of its items in item order
// (folders too, items without a local file left out); when any remains, the
// owner's callback runs once with them and filesDropped() is emitted.
class FileDropTarget : public QWidget {
    Q_OBJECT
public:
    using OnDrop = std::function<QCoro::Task<void>(QStringList paths)>;

    explicit FileDropTarget(QWidget* child, QWidget* parent = nullptr);

    QWidget* child() const { return _child; }
    void setOnDrop(OnDrop onDrop) { _onDrop = std::move(onDrop); }
    bool highlighted() const { return _highlighted; }
    // Lights the region as a drag over it does (how a screenshot shows it).
    void setHighlighted(bool highlighted);

    // The local paths of DATA's file URLs, in order; empty for a drag that
    // carries none.
    static QStringList localPaths(const QMimeData* data);

signals:
    void highlightChanged(bool highlighted);
    // After the owner's callback was started with PATHS.
    void filesDropped(const QStringList& paths);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Highlight;

    // Offers the copy action for a drag carrying local files, none
    // otherwise; whether it was offered.
    bool offerCopy(QDragMoveEvent* event);

    QWidget* _child;
    Highlight* _layer;
    OnDrop _onDrop;
    bool _highlighted = false;
};

} // namespace orbvane
