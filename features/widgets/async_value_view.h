#pragma once

#include "core/util/async_value.h"
#include "features/widgets/app_icons.h"

#include <QString>
#include <QWidget>

#include <exception>

class QLabel;
class QStackedLayout;

namespace orbvane {

class AppButton;
class AppLocalizations;
class LinearProgress;

// One place for the states of a screen whose content loads: the content
// when there is data; a centred progress while loading with nothing to
// show yet; the error with a Retry button when loading failed with nothing
// to show; the empty state (icon, title, subtitle) when the data is there
// but empty. While data is shown, a reload runs under a thin progress bar,
// and a reload that failed shows its error in a line above the content
// (with Retry) instead of blanking it. An empty value being reloaded shows
// the progress; one whose reload failed, the error.
class AsyncValueView : public QWidget {
    Q_OBJECT
public:
    enum class Phase { Loading, Data, Empty, Error };

    // The view takes CONTENT.
    AsyncValueView(QWidget* content, const AppLocalizations& l10n, QWidget* parent = nullptr);

    void setEmptyState(AppIcons::Name icon, const QString& title, const QString& subtitle = QString());
    // ERROR is the Error phase's message, and in the Data phase the line of
    // a failed reload (none when empty). REFRESHING shows the progress bar
    // over data.
    void setState(Phase phase, const QString& error = QString(), bool refreshing = false);
    // The state of VALUE: ISEMPTY(value) tells data from empty; an error
    // without a message of its own shows FALLBACKERROR.
    template <typename T, typename IsEmpty>
    void setValue(const AsyncValue<T>& value, IsEmpty isEmpty, const QString& fallbackError);

    Phase phase() const { return _phase; }
    bool isRefreshing() const;
    QString errorText() const;
    QWidget* content() const { return _content; }
    // The shown page: the content's holder or one of the state pages.
    QWidget* currentPage() const;

    // The message of ERROR to show: an AppError's message, else FALLBACK
    // (other exceptions carry no text meant for the user).
    static QString messageOf(const std::exception_ptr& error, const QString& fallback);

signals:
    void retryRequested();

private:
    QWidget* buildLoadingPage();
    QWidget* buildErrorPage(const QString& retryText);
    QWidget* buildEmptyPage();
    QWidget* buildDataPage(QWidget* content, const QString& retryText);

    Phase _phase = Phase::Loading;
    QWidget* _content;
    QStackedLayout* _pages;
    QWidget* _loadingPage = nullptr;
    QWidget* _errorPage = nullptr;
    QWidget* _emptyPage = nullptr;
    QWidget* _dataPage = nullptr;
    QLabel* _errorMessage = nullptr;
    QWidget* _emptyIcon = nullptr;
    QLabel* _emptyTitle = nullptr;
    QLabel* _emptySubtitle = nullptr;
    LinearProgress* _refreshing = nullptr;
    QWidget* _staleError = nullptr;
    QLabel* _staleMessage = nullptr;
};

template <typename T, typename IsEmpty>
void AsyncValueView::setValue(const AsyncValue<T>& value, IsEmpty isEmpty, const QString& fallbackError)
{
    const QString error = value.hasError() ? messageOf(value.error(), fallbackError) : QString();
    if (!value.hasValue()) {
        setState(value.isLoading() ? Phase::Loading : Phase::Error, error);
        return;
    }
    if (!isEmpty(*value.value()))
        setState(Phase::Data, error, value.isLoading());
    else if (value.isLoading())
        setState(Phase::Loading);
    else
        setState(value.hasError() ? Phase::Error : Phase::Empty, error);
}

} // namespace orbvane
