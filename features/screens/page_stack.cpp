#include "features/screens/page_stack.h"

#include "features/widgets/app_bar.h"

#include <QApplication>
#include <QFuture>
#include <QPromise>
#include <QStackedWidget>

#include <QCoroFuture>

namespace orbvane {

struct PageStack::Entry {
    QPointer<QWidget> page;
    // What had the keyboard when the page came: it gets it back when the
    // page goes.
    QPointer<QWidget> opener;
    QPromise<std::optional<QVariant>> done;
    QMetaObject::Connection destroyed;
};

PageStack::PageStack(QStackedWidget& host, QString backTooltip, QObject* parent)
    : QObject(parent), _host(host), _backTooltip(std::move(backTooltip))
{
}

PageStack::~PageStack()
{
    // Whoever awaits a page hears that it went.
    while (!_entries.isEmpty())
        remove(_entries.last().get(), std::nullopt);
}

QWidget* PageStack::top() const
{
    return _entries.isEmpty() ? nullptr : _entries.last()->page.data();
}

QCoro::Task<std::optional<QVariant>> PageStack::push(QWidget* page)
{
    return show(page);
}

QCoro::Task<std::optional<QVariant>> PageStack::replace(QWidget* page)
{
    if (!_entries.isEmpty()) {
        // The replaced page leaves without showing the destination between.
        const std::shared_ptr<Entry> replaced = _entries.last();
        QCoro::Task<std::optional<QVariant>> next = show(page);
        remove(replaced.get(), std::nullopt);
        return next;
    }
    return show(page);
}

QCoro::Task<std::optional<QVariant>> PageStack::show(QWidget* page)
{
    auto entry = std::make_shared<Entry>();
    entry->page = page;
    entry->opener = QApplication::focusWidget();
    entry->done.start();
    QFuture<std::optional<QVariant>> done = entry->done.future();
    _entries.append(entry);
    _host.addWidget(page);
    _host.setCurrentWidget(page);
    keepKeyboardIn(*page, nullptr);
    if (auto* bar = page->findChild<AppBar*>()) {
        bar->showBackButton(_backTooltip);
        connect(bar, &AppBar::backRequested, this, [this, raw = entry.get()] {
            if (!_entries.isEmpty() && _entries.last().get() == raw)
                pop();
        });
    }
    // A page deleted by its own code goes like one popped without a value.
    entry->destroyed =
        connect(page, &QObject::destroyed, this, [this, raw = entry.get()] { remove(raw, std::nullopt); });
    emit changed();
    // The entry (and its promise) stays alive while awaited.
    co_await done;
    co_return done.resultCount() > 0 ? done.result() : std::nullopt;
}

// Hiding the page that had the keyboard can leave it with nothing, and
// then keys (Escape, Back) reach no page. PREFERRED (the control that
// opened the page going) takes it back when it is on the page shown; else
// the page shown takes it unless a shown control has it.
void PageStack::keepKeyboardIn(QWidget& shown, QWidget* preferred)
{
    if (preferred && preferred->isVisible() && shown.isAncestorOf(preferred)) {
        preferred->setFocus(Qt::OtherFocusReason);
        return;
    }
    const QWidget* focused = QApplication::focusWidget();
    if (!focused || !focused->isVisible())
        shown.setFocus(Qt::OtherFocusReason);
}

bool PageStack::pop(std::optional<QVariant> value)
{
    if (_entries.isEmpty())
        return false;
    remove(_entries.last().get(), std::move(value));
    return true;
}

void PageStack::popToDestination()
{
    if (_entries.isEmpty())
        return;
    while (!_entries.isEmpty())
        remove(_entries.last().get(), std::nullopt);
}

void PageStack::remove(Entry* entry, std::optional<QVariant> value)
{
    const auto at = std::find_if(_entries.begin(), _entries.end(), [entry](const auto& e) { return e.get() == entry; });
    if (at == _entries.end())
        return;
    const std::shared_ptr<Entry> kept = *at;
    _entries.erase(at);
    disconnect(kept->destroyed);
    const QWidget* focused = QApplication::focusWidget();
    const bool hadKeyboard = kept->page && focused && kept->page->isAncestorOf(focused);
    if (QWidget* page = kept->page.data()) {
        _host.removeWidget(page);
        page->hide();
        page->deleteLater();
    }
    if (!_entries.isEmpty() && _entries.last()->page)
        _host.setCurrentWidget(_entries.last()->page);
    else if (_host.count() > 0)
        _host.setCurrentIndex(0);
    if (QWidget* shown = _host.currentWidget())
        keepKeyboardIn(*shown, hadKeyboard ? kept->opener.data() : nullptr);
    kept->done.addResult(std::move(value));
    kept->done.finish();
    emit changed();
}

} // namespace orbvane
