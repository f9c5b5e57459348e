#include "features/data_notice/data_collection_gate.h"

#include "core/storage/routing_repository.h"
#include "core/util/log_categories.h"
#include "features/data_notice/data_collection_notice_screen.h"

#include <QStackedLayout>

namespace orbvane {

DataCollectionGate::DataCollectionGate(RoutingRepository& repository, const AppLocalizations& texts, QWidget* parent)
    : QWidget(parent), _repository(repository), _stack(new QStackedLayout(this)), _seen(repository.getDataNoticeSeen())
{
    setObjectName(QStringLiteral("dataCollectionGate"));
    _stack->setContentsMargins(0, 0, 0, 0);
    if (_seen)
        return;
    _notice = new DataCollectionNoticeScreen(
        texts, [this] { acknowledge(QPointer<DataCollectionGate>(this), _repository); }, this);
    _stack->addWidget(_notice);
    _stack->setCurrentWidget(_notice);
}

void DataCollectionGate::setContent(QWidget* content)
{
    delete _content;
    _content = content;
    if (!_content)
        return;
    _stack->addWidget(_content);
    if (_seen)
        _stack->setCurrentWidget(_content);
}

bool DataCollectionGate::noticeShown() const
{
    return _notice && _stack->currentWidget() == _notice;
}

QCoro::Task<void> DataCollectionGate::acknowledge(QPointer<DataCollectionGate> self, RoutingRepository& repository)
{
    try {
        auto storing = repository.setDataNoticeSeen();
        co_await storing;
    } catch (const std::exception& error) {
        // The notice stays up, so the user can acknowledge it again.
        qCWarning(lcApp, "data notice acknowledgement not stored: %s", error.what());
        co_return;
    }
    if (self)
        self->showContent();
}

void DataCollectionGate::showContent()
{
    if (_seen)
        return;
    _seen = true;
    if (_content)
        _stack->setCurrentWidget(_content);
    _notice->deleteLater();
    _notice = nullptr;
}

} // namespace orbvane
