#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <QCoroTask>

#include <memory>
#include <optional>

class QStackedWidget;
class QWidget;

namespace orbvane {

// The pages opened over the shown destination (editors, viewers, pickers,
// sign-in), newest on top, shown in HOST above the destination's page (its
// first widget). Awaiting push() gives the value the page was popped with,
// none when it went another way (Back, replaced, a tab change, destroyed).
// A pushed page's app bar gets the back arrow, which pops it. Lives on the
// event loop.
class PageStack : public QObject {
    Q_OBJECT
public:
    // BACK_TOOLTIP names the back arrow of pushed pages.
    PageStack(QStackedWidget& host, QString backTooltip, QObject* parent = nullptr);
    ~PageStack() override;

    // Shows PAGE on top (the stack takes it); completes when it goes.
    QCoro::Task<std::optional<QVariant>> push(QWidget* page);
    // The top page goes with VALUE (its push completes with it); false when
    // no page is pushed.
    bool pop(std::optional<QVariant> value = std::nullopt);
    // PAGE takes the top page's place (which completes with none); pushes
    // when none is pushed.
    QCoro::Task<std::optional<QVariant>> replace(QWidget* page);
    // Every pushed page goes, newest first, each completing with none.
    void popToDestination();

    int depth() const { return int(_entries.size()); }
    // The top pushed page, none when the destination shows.
    QWidget* top() const;

signals:
    // A page was pushed or popped.
    void changed();

private:
    struct Entry;

    QCoro::Task<std::optional<QVariant>> show(QWidget* page);
    void remove(Entry* entry, std::optional<QVariant> value);
    static void keepKeyboardIn(QWidget& shown, QWidget* preferred);

    QStackedWidget& _host;
    QString _backTooltip;
    QList<std::shared_ptr<Entry>> _entries;
};

} // namespace orbvane
