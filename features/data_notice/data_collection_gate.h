#pragma once

#include "features/data_notice/data_collection_notice_model.h"

#include <QWidget>

class QStackedLayout;

namespace orbvane {

class AppLocalizations;
class Platform;
class RoutingRepository;

// Shows the data-collection notice in place of its content until the user
// has acknowledged it once; the acknowledgement is stored, so later runs go
// straight to the content. The stored mark is read once, when the gate is
// made; the gate only binds DataCollectionNoticeModel.
class DataCollectionGate : public QWidget {
    Q_OBJECT
public:
    DataCollectionGate(RoutingRepository& repository, Platform& platform, const AppLocalizations& texts,
                       QWidget* parent = nullptr);

    void setContent(QWidget* content);
    bool noticeShown() const;
    DataCollectionNoticeModel& model() { return _model; }

private:
    void showContent();

    DataCollectionNoticeModel _model;
    QStackedLayout* _stack;
    QWidget* _notice = nullptr;
    QWidget* _content = nullptr;
};

} // namespace orbvane
