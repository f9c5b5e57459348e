/*
 * Switches a stacked layout from the data notice to the app's content. If the model starts out
 * acknowledged, no notice is built at all. Otherwise the notice's button asks the model to store
 * the acknowledgement, and the model's change signal leads to showContent().
 */
#include "features/data_notice/data_collection_gate.h"

#include "core/diagnostics/error_reporter.h"
#include "features/data_notice/data_collection_notice_screen.h"

#include <QStackedLayout>

namespace orbvane {

DataCollectionGate::DataCollectionGate(RoutingRepository& repository, Platform& platform, const AppLocalizations& texts,
                                       QWidget* parent)
    : QWidget(parent), _model(repository, platform), _stack(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("dataCollectionGate"));
    _stack->setContentsMargins(0, 0, 0, 0);
    if (!_model.state().shown)
        return;
    // A click handler cannot await, so the acknowledge task is run detached.
    _notice =
        new DataCollectionNoticeScreen(texts,
                                       {.acknowledge = [this] { ErrorReporter::runDetached(_model.acknowledge()); },
                                        .more = [this] { _model.openMore(); }},
                                       this);
    _stack->addWidget(_notice);
    _stack->setCurrentWidget(_notice);
    connect(&_model, &NotifierBase::changed, this, &DataCollectionGate::showContent);
}

void DataCollectionGate::setContent(QWidget* content)
{
    // The gate owns its content and deletes the former one, so pass a new widget or null, not the
    // one already set.
    delete _content;
    _content = content;
    if (!_content)
        return;
    _stack->addWidget(_content);
    // While the notice is up, the content waits behind it until showContent().
    if (!_model.state().shown)
        _stack->setCurrentWidget(_content);
}

bool DataCollectionGate::noticeShown() const
{
    return _notice && _stack->currentWidget() == _notice;
}

void DataCollectionGate::showContent()
{
    if (_model.state().shown || !_notice)
        return;
    if (_content)
        _stack->setCurrentWidget(_content);
    // Deleted later because a click handler of the notice may still be on the call stack. The null
    // pointer makes a further change signal return early.
    _notice->deleteLater();
    _notice = nullptr;
}

} // namespace orbvane
