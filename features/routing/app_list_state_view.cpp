/*
 * Lays out a spinner above a text label and switches between a loading look and a message look by
 * showing or hiding the spinner; both looks share the one label.
 */
#include "features/routing/app_list_state_view.h"

#include "features/widgets/circular_progress.h"
#include "theme/theme_scope.h"

#include <QLabel>
#include <QVBoxLayout>

namespace orbvane {

AppListStateView::AppListStateView(QWidget* parent)
    : QWidget(parent), _spinner(new CircularProgress(40, 4, this)), _text(new QLabel(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    // This stretch and the equal one after the text split the spare height, which keeps the
    // content vertically centred.
    layout->addStretch(1);
    layout->addWidget(_spinner, 0, Qt::AlignHCenter);
    _text->setTextFormat(Qt::PlainText);
    _text->setWordWrap(true);
    _text->setAlignment(Qt::AlignCenter);
    _text->setFont(ThemeScope::of(this).font(TextRole::BodyMedium));
    layout->addWidget(_text);
    layout->addStretch(1);
}

void AppListStateView::showLoading(const QString& text)
{
    _spinner->show();
    _text->setText(text);
}

void AppListStateView::showMessage(const QString& text)
{
    // A hidden widget takes no room in the layout, so the text is then centred alone.
    _spinner->hide();
    _text->setText(text);
}

QString AppListStateView::text() const
{
    return _text->text();
}

} // namespace orbvane
