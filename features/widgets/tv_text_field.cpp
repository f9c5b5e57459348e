/*
 * Shows a value on a focusable card and edits it through the on-screen keyboard. A click or an
 * activating key starts a detached coroutine that opens the keyboard with the current value and
 * passes the typed text to onChanged. After construction the value changes only through setValue,
 * so the owner must feed the text back. The value line is cut to its width, again on each resize.
 */
#include "features/widgets/tv_text_field.h"

#include "core/diagnostics/error_reporter.h"
#include "features/widgets/focus_ring.h"
#include "features/widgets/themed_icon.h"
#include "features/widgets/tv_keyboard_screen.h"
#include "theme/theme_scope.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace orbvane {
namespace {

constexpr int kTvFieldIconSize = 24;

} // namespace

// The label is read from _options, as options has been moved from by then; _options must stay
// declared before _title.
TvTextField::TvTextField(Options options, const AppLocalizations& texts, QWidget* parent)
    : AppCard(parent), _options(std::move(options)), _texts(texts), _title(new QLabel(_options.label)),
      _subtitle(new QLabel)
{
    setObjectName(QStringLiteral("tvTextField"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(_options.label);
    FocusRing::attach(*this);
    const AppTheme& theme = ThemeScope::of(parent);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(16);
    row->addWidget(new ThemedIcon(AppIcons::Name::Keyboard, kTvFieldIconSize, &ColorScheme::onSurfaceVariant, this), 0,
                   Qt::AlignVCenter);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    _title->setObjectName(QStringLiteral("tvTextFieldLabel"));
    _title->setTextFormat(Qt::PlainText);
    _title->setFont(theme.font(TextRole::BodySmall));
    _subtitle->setObjectName(QStringLiteral("tvTextFieldValue"));
    _subtitle->setTextFormat(Qt::PlainText);
    _subtitle->setFont(theme.font(TextRole::BodyLarge));
    // Without this a long value would widen the card.
    _subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lines->addWidget(_title);
    lines->addWidget(_subtitle);
    _subtitle->installEventFilter(this);
    row->addLayout(lines, 1);
    showValue();
}

void TvTextField::setValue(const QString& value)
{
    // onChanged is not called here, so an owner can call setValue from it without a loop.
    _options.value = value;
    showValue();
}

QString TvTextField::shownText() const
{
    if (_options.value.isEmpty())
        return _texts.miscTapOkToType();
    if (_options.obscure)
        return QString(_options.value.size(), QChar(0x2022));
    return _options.value;
}

void TvTextField::showValue()
{
    // At construction the width is not yet the layout's, so the resize event filter repeats this.
    // The accessible name gets the uncut text, which for a secret is bullets too.
    const QString text = shownText();
    _subtitle->setText(QFontMetrics(_subtitle->font()).elidedText(text, Qt::ElideRight, _subtitle->width()));
    // The hint takes the placeholder colour, the value the text colour.
    _subtitle->setForegroundRole(showsHint() ? QPalette::PlaceholderText : QPalette::WindowText);
    _subtitle->setAccessibleName(text);
}

void TvTextField::activate()
{
    ErrorReporter::runDetached(edit(QPointer<TvTextField>(this)));
}

// Static, with a QPointer, because the field can be destroyed while the keyboard is open; it is
// checked after the wait. Cancel gives no text and calls nothing, but an emptied text is reported.
QCoro::Task<void> TvTextField::edit(QPointer<TvTextField> field)
{
    auto typing =
        showTvKeyboard(field, field->_options.value, field->_options.obscure, field->_options.label, field->_texts);
    const std::optional<QString> typed = co_await std::move(typing);
    if (typed && field && field->_options.onChanged)
        field->_options.onChanged(*typed);
}

void TvTextField::mousePressEvent(QMouseEvent* event)
{
    // Remembered so that a release counts as a click only if the press began here; letting go
    // outside the card does nothing.
    _pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void TvTextField::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    _pressed = false;
    if (click)
        activate();
}

void TvTextField::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Select:
        activate();
        return;
    default:
        AppCard::keyPressEvent(event);
    }
}

void TvTextField::showEvent(QShowEvent* event)
{
    AppCard::showEvent(event);
    // Only the first showing takes the focus, so showing the field again leaves it where it is.
    if (_options.autofocus && !_focusedOnce) {
        _focusedOnce = true;
        setFocus(Qt::OtherFocusReason);
    }
}

bool TvTextField::eventFilter(QObject* watched, QEvent* event)
{
    // The value is cut to the line's width, which the layout sets.
    if (watched == _subtitle && event->type() == QEvent::Resize)
        showValue();
    return AppCard::eventFilter(watched, event);
}

void TvTextField::paintEvent(QPaintEvent* event)
{
    AppCard::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    FocusRing::paint(painter, *this, QRectF(rect()), AppTheme::cardRadius);
}

} // namespace orbvane
