#pragma once

#include "core/storage/app_preferences.h"
#include "core/util/value_notifier.h"
#include "features/viewers/photo_fit.h"
#include "features/widgets/file_name_text.h"
#include "l10n/app_localizations.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>

namespace orbvane {

// What every full-screen pager shows besides its items.
struct PagerView {
    int index = 0;
    // The current item's name; empty without items.
    QString title;
    // "2/5", only from two items on.
    QString counter;
    // The arrows and bars; a tap on the page shows or hides them.
    bool controls = true;
    bool left = false;
    bool right = false;
    // While two fingers pinch a page it does not swipe.
    bool pageLock = false;
    PhotoFit fit = PhotoFit::fit;
    // The delete question while it is asked.
    std::optional<QString> deleteQuestion;
    bool closed = false;

    friend bool operator==(const PagerView&, const PagerView&) = default;
};

// The pager both photo viewers share (the local files' and a remote
// folder's gallery): its own copy of the items (the list ITEMS of VIEW, a
// PagerView), the page shown, the arrows, the keys, the fit every photo
// page uses and the delete of the current item. The viewer names its
// items, decorates the view and reads ahead around the page shown.
template <typename View, typename Item, QList<Item> View::*Items>
class PagerModel : public ValueNotifier<View> {
public:
    static constexpr int kPageAnimationMs = 250;
    using DeleteFn = std::function<QCoro::Task<bool>(Item)>;

    // The page view settled on INDEX.
    void settle(int index)
    {
        View view = this->state();
        if (view.closed || index < 0 || index >= (view.*Items).size())
            return;
        view.index = index;
        this->publish(viewAt(std::move(view)));
        precacheAround(index);
    }

    // One page back or forward; the page to move to, or none.
    std::optional<int> go(int delta)
    {
        const View& view = this->state();
        if ((view.*Items).isEmpty() || view.closed)
            return std::nullopt;
        const int target = std::clamp(view.index + delta, 0, int((view.*Items).size()) - 1);
        if (target == view.index)
            return std::nullopt;
        settle(target);
        return target;
    }

    // Key-down events; repeats are not handled. Whether it was.
    bool key(int qtKey, bool repeat)
    {
        if (repeat)
            return false;
        switch (qtKey) {
        case Qt::Key_Left:
            go(-1);
            return true;
        case Qt::Key_Right:
            go(+1);
            return true;
        case Qt::Key_Escape:
            close();
            return true;
        case Qt::Key_Delete:
        case Qt::Key_F8:
            requestDelete();
            return true;
        default:
            return false;
        }
    }

    // A tap that no control of the page took: controls shown or hidden.
    void tap()
    {
        View view = this->state();
        view.controls = !view.controls;
        this->publish(viewAt(std::move(view)));
    }

    void setPageLock(bool locked)
    {
        View view = this->state();
        view.pageLock = locked;
        this->publish(std::move(view));
    }

    QCoro::Task<void> setFit(PhotoFit fit)
    {
        View view = this->state();
        view.fit = fit;
        this->publish(std::move(view));
        auto storing = _prefs.setPhotoFit(photoFitName(fit));
        co_await std::move(storing);
    }

    void requestDelete()
    {
        View view = this->state();
        if ((view.*Items).isEmpty() || view.closed || view.deleteQuestion)
            return;
        view.deleteQuestion = _texts.fbDeleteConfirm(FileNameText::isolated(view.title));
        this->publish(std::move(view));
    }

    // Deletes the current item after a yes; the page shown stays the one it
    // was when another item went, and the pager closes once none is left.
    QCoro::Task<void> answerDelete(bool yes)
    {
        View asked = this->state();
        if (!asked.deleteQuestion)
            co_return;
        asked.deleteQuestion.reset();
        this->publish(asked);
        if (!yes)
            co_return;
        const Item item = (asked.*Items).at(asked.index);
        bool deleted = false;
        try {
            auto deleting = _onDelete(item);
            deleted = co_await std::move(deleting);
        } catch (const std::exception& error) {
            deleteFailed(error);
        }
        View view = this->state();
        if (!deleted || view.closed)
            co_return;
        const qsizetype at = (view.*Items).indexOf(item);
        if (at < 0)
            co_return;
        (view.*Items).removeAt(at);
        if ((view.*Items).isEmpty()) {
            view.index = 0;
            view.closed = true;
            this->publish(viewAt(std::move(view)));
            closed();
            co_return;
        }
        if (at < view.index)
            --view.index;
        view.index = std::min(view.index, int((view.*Items).size()) - 1);
        this->publish(viewAt(std::move(view)));
        precacheAround(this->state().index);
    }

    void close()
    {
        View view = this->state();
        if (view.closed)
            return;
        view.closed = true;
        this->publish(std::move(view));
        closed();
    }

protected:
    PagerModel(QList<Item> items, int index, DeleteFn onDelete, AppPreferences& prefs, const AppLocalizations& texts,
               QObject* parent)
        : ValueNotifier<View>({}, parent), _onDelete(std::move(onDelete)), _prefs(prefs), _texts(texts)
    {
        View view;
        view.*Items = std::move(items);
        const int count = int((view.*Items).size());
        view.index = count == 0 ? 0 : std::clamp(index, 0, count - 1);
        this->publish(std::move(view));
    }

    // The name the title shows for ITEM.
    virtual QString titleOf(const Item& item) const = 0;
    // What the viewer adds to the view of the page shown.
    virtual void decorate(View& view) const { Q_UNUSED(view); }
    // Reads ahead around the page at INDEX.
    virtual void precacheAround(int index) = 0;
    virtual void deleteFailed(const std::exception& error) { Q_UNUSED(error); }
    // The pager closed (asked to, or its last item went).
    virtual void closed() {}

    // VIEW with its title, counter and arrows for the page it shows.
    View viewAt(View view) const
    {
        const QList<Item>& items = view.*Items;
        const int count = int(items.size());
        view.title = count > 0 ? titleOf(items.at(view.index)) : QString();
        view.counter = count >= 2 ? QStringLiteral("%1/%2").arg(view.index + 1).arg(count) : QString();
        view.left = view.controls && view.index > 0;
        view.right = view.controls && view.index < count - 1;
        decorate(view);
        return view;
    }
    // Publishes VIEW with its title, counter and arrows.
    void show(View view) { this->publish(viewAt(std::move(view))); }
    AppPreferences& preferences() const { return _prefs; }
    const AppLocalizations& texts() const { return _texts; }

private:
    DeleteFn _onDelete;
    AppPreferences& _prefs;
    const AppLocalizations& _texts;
};

} // namespace orbvane
