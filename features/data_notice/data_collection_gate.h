#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class QStackedLayout;

namespace orbvane {

class AppLocalizations;
class RoutingRepository;

// Shows the data-collection notice in place of its content until the user
// has acknowledged it once; the acknowledgement is stored, so later runs go
// straight to the content. The stored mark is read once, when the gate is
// made.
class DataCollectionGate : public QWidget {
    Q_OBJECT
public:
    DataCollectionGate(RoutingRepository& repository, const AppLocalizations& texts, QWidget* parent = nullptr);

    void setContent(QWidget* content);
    bool noticeShown() const;

private:
    // The notice's accept action: stores the mark, then shows the content
    // when the gate still exists.
    static QCoro::Task<void> acknowledge(QPointer<DataCollectionGate> self, RoutingRepository& repository);
    void showContent();

    RoutingRepository& _repository;
    QStackedLayout* _stack;
    QWidget* _notice = nullptr;
    QWidget* _content = nullptr;
    bool _seen;
};

} // namespace orbvane
