#include "features/widgets/app_text_field.h"

#include "features/widgets/app_icon_button.h"
#include "features/widgets/app_icons.h"
#include "theme/theme_scope.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QResizeEvent>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextOption>
#include <QtMath>

#include <optional>

namespace orbvane {
namespace {

constexpr int kFieldSingleBoxHeight = 48;
constexpr int kFieldGrowingMinLines = 4;
constexpr int kFieldBoxPadding = 16;
// With the eye button the trailing padding is this, so the 40-wide button
// sits 4 from the edge.
constexpr int kFieldButtonPadding = 4;
constexpr int kFieldLineGap = 4;
constexpr double kFieldBoxRadius = 4;

// The editor draws no background: the field paints the box under it.
void clearEditorBackground(QWidget& editor)
{
    QPalette palette = editor.palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    editor.setPalette(palette);
    editor.setAutoFillBackground(false);
}

// Hidden text shows as "•", whatever the platform style would draw.
class BulletPasswordStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return 0x2022;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// The direction of the first letter that has one, none before any.
std::optional<Qt::LayoutDirection> firstLetterDirection(const QTextDocument& document)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (const QChar c : block.text()) {
            switch (c.direction()) {
            case QChar::DirL:
                return Qt::LeftToRight;
            case QChar::DirR:
            case QChar::DirAL:
                return Qt::RightToLeft;
            default:
                break;
            }
        }
    }
    return std::nullopt;
}

} // namespace

AppTextField::AppTextField(const QString& label, Lines lines, QWidget* parent)
    : QWidget(parent), _label(label), _row(new QHBoxLayout(this))
{
    setSizePolicy(QSizePolicy::Expanding, lines == Lines::Single ? QSizePolicy::Fixed : QSizePolicy::Preferred);
    _row->setSpacing(4);
    const QFont font = ThemeScope::of(this).font(TextRole::BodyLarge);
    if (lines == Lines::Single) {
        _single = new QLineEdit(this);
        _single->setFrame(false);
        _single->setFont(font);
        auto* bullets = new BulletPasswordStyle;
        bullets->setParent(_single);
        _single->setStyle(bullets);
        connect(_single, &QLineEdit::textChanged, this, &AppTextField::textChanged);
        connect(_single, &QLineEdit::returnPressed, this, [this] { emit submitted(_single->text()); });
        _row->addWidget(_single, 1);
    } else {
        _multi = new QPlainTextEdit(this);
        _multi->setFrameShape(QFrame::NoFrame);
        _multi->setFont(font);
        // Tab leaves the field, as in every other control.
        _multi->setTabChangesFocus(true);
        _multi->viewport()->setAutoFillBackground(false);
        clearEditorBackground(*_multi->viewport());
        connect(_multi, &QPlainTextEdit::textChanged, this, [this] {
            followTextDirection();
            emit textChanged(_multi->toPlainText());
        });
        followTextDirection();
        _row->addWidget(_multi, 1);
    }
    QWidget* edit = editor();
    clearEditorBackground(*edit);
    edit->setAccessibleName(label);
    edit->installEventFilter(this);
    // A compound control, as Qt's own spin box is: the field is the Tab
    // stop and hands the focus to its editor. Taking Tab itself lets a
    // reordering of the focus chain (QWidget::setTabOrder ignores widgets
    // that take no focus) move it together with its editor and buttons;
    // left behind, it stays a stop where it was first placed and Tab goes
    // back into the page from there.
    setFocusPolicy(Qt::TabFocus);
    setFocusProxy(edit);
    setAccessibleName(label);
    placeLines();
}

QWidget* AppTextField::editor() const
{
    return _single != nullptr ? static_cast<QWidget*>(_single) : _multi;
}

QString AppTextField::text() const
{
    return _single != nullptr ? _single->text() : _multi->toPlainText();
}

void AppTextField::setText(const QString& text)
{
    if (_single != nullptr) {
        _single->setText(text);
    } else {
        _multi->setPlainText(text);
    }
}

void AppTextField::setLabel(const QString& label)
{
    _label = label;
    setAccessibleName(label);
    editor()->setAccessibleName(label);
    placeLines();
}

void AppTextField::setHint(const QString& hint)
{
    if (_single != nullptr) {
        _single->setPlaceholderText(hint);
    } else {
        _multi->setPlaceholderText(hint);
    }
}

QString AppTextField::hint() const
{
    return _single != nullptr ? _single->placeholderText() : _multi->placeholderText();
}

void AppTextField::setErrorText(const QString& error)
{
    _error = error;
    // Read with the field, as the sighted user reads it under the box.
    editor()->setAccessibleDescription(lineBelow());
    placeLines();
}

void AppTextField::setReadOnly(bool readOnly)
{
    if (_single != nullptr) {
        _single->setReadOnly(readOnly);
    } else {
        _multi->setReadOnly(readOnly);
    }
    update();
}

void AppTextField::setVisibleLines(int lines)
{
    if (_multi == nullptr) {
        return;
    }
    _visibleLines = std::max(1, lines);
    _multi->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    placeLines();
}

bool AppTextField::isReadOnly() const
{
    return _single != nullptr ? _single->isReadOnly() : _multi->isReadOnly();
}

void AppTextField::setObscurable(const QString& showLabel, const QString& hideLabel)
{
    if (_single == nullptr) {
        return;
    }
    _showLabel = showLabel;
    _hideLabel = hideLabel;
    if (_visibility == nullptr) {
        _visibility = new AppIconButton(QIcon(), QString(), this);
        _visibility->setObjectName(QStringLiteral("textFieldVisibility"));
        connect(_visibility, &AppIconButton::clicked, this, [this] { setObscured(!_obscured); });
        _row->addWidget(_visibility, 0, Qt::AlignVCenter);
        ++_trailingButtons;
    }
    setObscured(true);
    placeLines();
}

void AppTextField::addTrailingButton(AppIconButton* button)
{
    if (_single == nullptr) {
        delete button;
        return;
    }
    button->setParent(this);
    _row->addWidget(button, 0, Qt::AlignVCenter);
    ++_trailingButtons;
    placeLines();
}

void AppTextField::setObscured(bool obscured)
{
    if (_single == nullptr) {
        return;
    }
    _obscured = obscured;
    _single->setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
    updateVisibilityButton();
}

void AppTextField::updateVisibilityButton()
{
    if (_visibility == nullptr) {
        return;
    }
    // The button says what a press does: show hidden text, hide shown text.
    const QString name = _obscured ? _showLabel : _hideLabel;
    _visibility->setIcon(AppIcons::icon(_obscured ? AppIcons::Name::Visible : AppIcons::Name::Hidden));
    _visibility->setToolTip(name);
    _visibility->setAccessibleName(name);
    _visibility->update();
}

int AppTextField::labelHeight() const
{
    if (_label.isEmpty()) {
        return 0;
    }
    return QFontMetrics(ThemeScope::of(this).font(TextRole::BodySmall)).height() + kFieldLineGap;
}

void AppTextField::setSupportingText(const QString& text)
{
    _supporting = text;
    editor()->setAccessibleDescription(lineBelow());
    placeLines();
}

QString AppTextField::lineBelow() const
{
    return _error.isEmpty() ? _supporting : _error;
}

QRect AppTextField::lineBelowArea(int fieldWidth) const
{
    return {kFieldButtonPadding, 0, std::max(1, fieldWidth - 2 * kFieldButtonPadding), 0};
}

// The line under the box wraps, so its height follows the field's width.
int AppTextField::belowHeight() const
{
    const QString text = lineBelow();
    if (text.isEmpty()) {
        return 0;
    }
    const QFontMetrics metrics(ThemeScope::of(this).font(TextRole::BodySmall));
    const QRect area = lineBelowArea(width()).adjusted(0, 0, 0, INT_MAX / 2);
    return std::max(metrics.height(), metrics.boundingRect(area, Qt::TextWordWrap, text).height()) + kFieldLineGap;
}

QRect AppTextField::boxRect() const
{
    return {0, labelHeight(), width(), height() - labelHeight() - belowHeight()};
}

// The row inside the box: margins leave room for the label above and the
// error line below, and take less padding on the side of the eye button.
void AppTextField::placeLines()
{
    const int trailing = _trailingButtons > 0 ? kFieldButtonPadding : kFieldBoxPadding;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int vertical = _single != nullptr ? kFieldButtonPadding : kFieldBoxPadding / 2;
    _row->setContentsMargins(rtl ? trailing : kFieldBoxPadding, labelHeight() + vertical,
                             rtl ? kFieldBoxPadding : trailing, belowHeight() + vertical);
    if (_single != nullptr) {
        setFixedHeight(labelHeight() + kFieldSingleBoxHeight + belowHeight());
    } else {
        placeMultiLines();
    }
    updateGeometry();
    update();
}

void AppTextField::placeMultiLines()
{
    const int lineSpacing = QFontMetrics(_multi->font()).lineSpacing();
    const int around = labelHeight() + kFieldBoxPadding + belowHeight();
    if (!_visibleLines) {
        setMinimumHeight(around + lineSpacing * kFieldGrowingMinLines);
        setMaximumHeight(QWIDGETSIZE_MAX);
        return;
    }
    // Exactly that many lines: the document's own margins come on top.
    const int margins = 2 * (_multi->frameWidth() + qCeil(_multi->document()->documentMargin()));
    setFixedHeight(around + lineSpacing * *_visibleLines + margins);
}

QSize AppTextField::sizeHint() const
{
    return {280, minimumHeight()};
}

QSize AppTextField::minimumSizeHint() const
{
    return {120, minimumHeight()};
}

void AppTextField::paintEvent(QPaintEvent*)
{
    const AppTheme& theme = ThemeScope::of(this);
    const ColorScheme& colors = theme.colors();
    const bool focused = editor()->hasFocus();
    QColor accent = colors.onSurfaceVariant;
    QColor border = colors.outline;
    QColor fill = colors.surfaceContainerLowest;
    double borderWidth = 1;
    if (!isEnabled()) {
        accent = withAlpha(colors.onSurface, 0.38);
        border = withAlpha(colors.onSurface, 0.12);
        fill = Qt::transparent;
    } else if (hasError()) {
        accent = colors.error;
        border = colors.error;
    } else if (focused) {
        accent = colors.primary;
        border = colors.primary;
    } else if (isReadOnly()) {
        border = colors.outlineVariant;
        fill = colors.surfaceContainerLow;
    }
    if (focused && isEnabled()) {
        borderWidth = 2;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double inset = borderWidth / 2;
    const QRectF box = QRectF(boxRect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath outline;
    outline.addRoundedRect(box, kFieldBoxRadius, kFieldBoxRadius);
    painter.fillPath(outline, fill);
    painter.setPen(QPen(border, borderWidth));
    painter.drawPath(outline);

    const QFont small = theme.font(TextRole::BodySmall);
    painter.setFont(small);
    const QFontMetrics metrics(small);
    const auto leading = static_cast<int>(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeading));
    const auto drawLine = [&](const QRect& area, const QString& text, const QColor& color) {
        const QRect inner = area.adjusted(kFieldButtonPadding, 0, -kFieldButtonPadding, 0);
        painter.setPen(color);
        painter.drawText(inner, leading | Qt::AlignVCenter | Qt::TextSingleLine,
                         metrics.elidedText(text, Qt::ElideRight, inner.width()));
    };
    if (!_label.isEmpty()) {
        drawLine(QRect(0, 0, width(), metrics.height()), _label, accent);
    }
    const QString below = lineBelow();
    if (!below.isEmpty()) {
        const int top = height() - belowHeight() + kFieldLineGap;
        QRect area = lineBelowArea(width());
        area.setTop(top);
        area.setBottom(height() - 1);
        painter.setPen(!isEnabled() ? accent : hasError() ? colors.error : colors.onSurfaceVariant);
        painter.drawText(area, leading | Qt::AlignTop | Qt::TextWordWrap, below);
    }
}

void AppTextField::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (event->oldSize().width() != width() && !lineBelow().isEmpty()) {
        placeLines();
    }
}

// A multi-line text reads in the direction of its first letter (a link or
// a configuration pasted on a right-to-left page stays left to right); one
// with no letter yet takes the page's, so that the caret stands where the
// hint begins. The plain text layout does not turn an alignment by the
// text's direction, so the side is given outright.
void AppTextField::followTextDirection()
{
    if (_multi == nullptr)
        return;
    QTextDocument* document = _multi->document();
    const Qt::LayoutDirection direction = firstLetterDirection(*document).value_or(layoutDirection());
    const Qt::Alignment alignment = (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
    QTextOption option = document->defaultTextOption();
    if (option.textDirection() != direction || option.alignment() != alignment) {
        option.setTextDirection(direction);
        option.setAlignment(alignment);
        document->setDefaultTextOption(option);
    }
}

void AppTextField::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        followTextDirection();
        placeLines();
    } else if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange) {
        update();
    }
}

bool AppTextField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == editor() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        update();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace orbvane
