/*
 * Gives a label its font and text colour from the theme in scope. One routine applies both, first
 * on construction and again on showing, on a palette change and on a new parent. A flag keeps its
 * own changes from starting it again.
 */
#include "features/widgets/tone_label.h"

#include "theme/theme_scope.h"

#include <QEvent>

namespace orbvane {
namespace {

QColor toneColor(const ColorScheme& colors, ToneLabel::Tone tone)
{
    switch (tone) {
    case ToneLabel::Tone::Error:
        return colors.error;
    case ToneLabel::Tone::Accent:
        return colors.primary;
    case ToneLabel::Tone::OnErrorContainer:
        return colors.onErrorContainer;
    case ToneLabel::Tone::Hint:
    case ToneLabel::Tone::Plain:
        break;
    }
    return colors.onSurfaceVariant;
}

} // namespace

ToneLabel::ToneLabel(const QString& text, TextRole role, Tone tone, QWidget* parent)
    : QLabel(text, parent), _role(role), _tone(tone)
{
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    applyTheme();
}

void ToneLabel::applyTheme()
{
    const AppTheme& theme = ThemeScope::of(this);
    // setPalette sends PaletteChange to this label at once; without the flag that would call
    // applyTheme again from inside itself.
    _applying = true;
    setFont(theme.font(_role));
    // Plain leaves the palette as inherited.
    if (_tone != Tone::Plain) {
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, toneColor(theme.colors(), _tone));
        setPalette(palette);
    }
    _applying = false;
}

void ToneLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (!_applying && (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange))
        applyTheme();
}

void ToneLabel::showEvent(QShowEvent* event)
{
    QLabel::showEvent(event);
    applyTheme();
}

} // namespace orbvane
