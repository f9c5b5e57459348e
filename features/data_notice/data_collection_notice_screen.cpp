/*
 * Lays out the data notice as a centred column with two buttons beneath, and reports the user's
 * choice through the callbacks in Actions. The text's width is limited by placeColumn(), which
 * runs once at construction and again on each resize. Focus goes to the acknowledge button
 * whenever the screen is shown, so Return or Enter works without a click.
 */
#include "features/data_notice/data_collection_notice_screen.h"

#include "features/data_notice/notice_illustration.h"
#include "features/widgets/app_button.h"
#include "l10n/app_localizations.h"
#include "theme/theme_scope.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace orbvane {
namespace {

// The text column's widest measure; wider windows get wider side margins.
constexpr int kMaxTextWidth = 560;
constexpr int kMinSideMargin = 24;

QLabel* centredLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

DataCollectionNoticeScreen::DataCollectionNoticeScreen(const AppLocalizations& texts, Actions actions, QWidget* parent)
    : QWidget(parent), _actions(std::move(actions))
{
    setObjectName(QStringLiteral("dataCollectionNotice"));
    const AppTheme& theme = ThemeScope::of(parent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kMinSideMargin, kMinSideMargin, kMinSideMargin, 16);
    // The stretches 2, 1 and 3 share out the spare height: of 120 spare pixels, about 40 go above
    // the illustration, 20 below it and 60 under the text.
    column->addStretch(2);
    column->addWidget(new NoticeIllustration(this), 0, Qt::AlignHCenter);
    column->addStretch(1);
    auto* title = centredLabel(texts.miscDataNoticeTitle(), theme.font(TextRole::HeadlineSmall), this);
    title->setObjectName(QStringLiteral("dataNoticeTitle"));
    // A nested layout, so that placeColumn() can change the text's margins without moving the
    // illustration or the buttons.
    _text = new QVBoxLayout;
    _text->addWidget(title);
    _text->addSpacing(16);
    auto* body = centredLabel(texts.miscDataNoticeBody(), theme.font(TextRole::BodyLarge), this);
    _text->addWidget(body);
    column->addLayout(_text);
    column->addStretch(3);

    auto* buttons = new QHBoxLayout;
    auto* more = new AppButton(AppButton::Kind::Text, texts.miscMore(), this);
    more->setObjectName(QStringLiteral("dataNoticeMore"));
    connect(more, &AppButton::clicked, this, [this] { _actions.more(); });
    _gotIt = new AppButton(AppButton::Kind::Text, texts.miscGotIt(), this);
    _gotIt->setObjectName(QStringLiteral("dataNoticeGotIt"));
    connect(_gotIt, &AppButton::clicked, this, [this] { _actions.acknowledge(); });
    buttons->addWidget(more);
    buttons->addStretch(1);
    buttons->addWidget(_gotIt);
    column->addLayout(buttons);
    setFocusProxy(_gotIt);
    placeColumn();
}

void DataCollectionNoticeScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeColumn();
}

void DataCollectionNoticeScreen::placeColumn()
{
    // The column's own margins are taken off first, since the text sits inside them. At a width of
    // 1000 each side gets (1000 - 48 - 560) / 2 = 196, leaving 560 for the text; at 608 or less
    // the result is 0 and the text fills the column.
    const int side = std::max(0, (width() - 2 * kMinSideMargin - kMaxTextWidth) / 2);
    _text->setContentsMargins(side, 0, side, 0);
}

void DataCollectionNoticeScreen::keyPressEvent(QKeyEvent* event)
{
    // Key presses arrive here when the focused child has not handled them. With the focus on the
    // other button they go on to the base class, so Return there does not acknowledge.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Select) {
        if (_gotIt->hasFocus()) {
            _actions.acknowledge();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void DataCollectionNoticeScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Set on each show, so focus left on the other button does not carry over to the next time.
    _gotIt->setFocus(Qt::OtherFocusReason);
}

} // namespace orbvane
