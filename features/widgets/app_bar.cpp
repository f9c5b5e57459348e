/*
 * Arranges a page's title line: a leading button made on demand, the title over an optional
 * subtitle, and a row of actions. The title column has the stretch, so it takes the width the
 * buttons leave. A resize runs fitActions(), which shows or hides the actions tied to one kind of
 * width, and then cuts the subtitle again from its full text. On a wide bar minimumSizeHint()
 * reverses that choice by arithmetic, to report what the narrow bar would need.
 */
#include "features/widgets/app_bar.h"

#include "features/widgets/app_icon_button.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/heading_label.h"
#include "theme/theme_scope.h"

#include <QHBoxLayout>
#include <QLabel>

namespace orbvane {

AppBar::AppBar(const QString& title, QWidget* parent)
    : QWidget(parent), _layout(new QHBoxLayout(this)), _title(new HeadingLabel(title, this)), _actions(new QHBoxLayout),
      _titles(new QVBoxLayout)
{
    setObjectName(QStringLiteral("appBar"));
    setFixedHeight(64);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _layout->setContentsMargins(16, 8, 8, 8);
    _layout->setSpacing(4);
    _title->setObjectName(QStringLiteral("appBarTitle"));
    // With the Ignored policy the layout may shrink the title below its text width, so a long
    // title is elided and does not hold the window wide.
    _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _title->setElided(true);
    _titles->setContentsMargins(0, 0, 0, 0);
    _titles->setSpacing(0);
    _titles->addWidget(_title);
    _layout->addLayout(_titles, 1);
    _actions->setSpacing(4);
    _layout->addLayout(_actions);
    _title->setFont(ThemeScope::of(this).font(TextRole::TitleLarge));
}

void AppBar::setTitle(const QString& title)
{
    _title->setText(title);
}

QString AppBar::title() const
{
    return _title->text();
}

void AppBar::showBackButton(const QString& tooltip)
{
    // The button is made once. Later calls renew only its tooltip and accessible name, so a close
    // icon set by setLeadingClose() stays.
    if (_back == nullptr) {
        _back = new AppIconButton(AppIcons::icon(AppIcons::Name::ArrowBack), tooltip, this);
        _back->setObjectName(QStringLiteral("appBarBack"));
        _back->setMirroredInRightToLeft(true);
        connect(_back, &AppIconButton::clicked, this, &AppBar::backRequested);
        _layout->insertWidget(0, _back);
        _layout->setContentsMargins(4, 8, 8, 8);
    }
    _back->setToolTip(tooltip);
    _back->setAccessibleName(tooltip);
}

void AppBar::setLeadingClose(bool close, const QString& tooltip)
{
    showBackButton(tooltip);
    _leadingCloses = close;
    _back->setIcon(AppIcons::icon(close ? AppIcons::Name::Close : AppIcons::Name::ArrowBack));
    _back->setMirroredInRightToLeft(!close);
}

void AppBar::setSubtitle(const QString& subtitle)
{
    // The label may hold only a cut version, so the whole string is kept for subtitle() and for
    // cutting again at a new width.
    _subtitleText = subtitle;
    if (_subtitle == nullptr) {
        _subtitle = new QLabel(this);
        _subtitle->setObjectName(QStringLiteral("appBarSubtitle"));
        _subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        _subtitle->setFont(ThemeScope::of(this).font(TextRole::BodySmall));
        _titles->addWidget(_subtitle);
    }
    _subtitle->setVisible(!subtitle.isEmpty());
    _subtitle->setAccessibleName(subtitle);
    _subtitle->setToolTip(subtitle);
    _subtitle->setText(_subtitle->fontMetrics().elidedText(subtitle, Qt::ElideRight, _subtitle->width()));
}

void AppBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitActions();
    if (_subtitle != nullptr)
        _subtitle->setText(
            _subtitle->fontMetrics().elidedText(_subtitleText, Qt::ElideRight, qMax(0, _subtitle->width())));
}

void AppBar::addAction(QWidget* action, Room room)
{
    _actions->addWidget(action);
    // Actions for any width stay out of _roomed, so fitActions() does not touch their visibility.
    if (room == Room::any)
        return;
    _roomed.append({action, room});
    fitActions();
}

void AppBar::fitActions()
{
    const bool wide = width() >= kWideWidth;
    // At 640 and above the wide actions show and the narrow ones hide; at 639 it is the other way
    // round.
    for (const RoomedAction& roomed : std::as_const(_roomed))
        roomed.action->setVisible(wide == (roomed.room == Room::wide));
}

QSize AppBar::minimumSizeHint() const
{
    QSize least = QWidget::minimumSizeHint();
    if (width() < kWideWidth)
        return least;
    // Each action with the gap before it, a wide one out and a narrow one in.
    const int gap = _actions->spacing();
    // For example, with a gap of 4, a shown wide action of 120 takes off 124 and a hidden narrow
    // one of 40 adds 44, so the hint falls by 80.
    for (const RoomedAction& roomed : _roomed) {
        const int room = roomed.action->minimumSizeHint().width() + gap;
        if (roomed.room == Room::wide && !roomed.action->isHidden())
            least.rwidth() -= room;
        else if (roomed.room == Room::narrow && roomed.action->isHidden())
            least.rwidth() += room;
    }
    return least;
}

} // namespace orbvane
