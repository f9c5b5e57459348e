#pragma once

#include "features/widgets/app_icons.h"
#include "features/widgets/tone_label.h"
#include "theme/color_scheme.h"

class QVBoxLayout;

namespace orbvane {

class AppCard;

// The my-server page's small building blocks.

// TEXT with a break allowed after every character (an invisible space), so
// a link or a key, one long word, wraps at the width it gets however large
// the type.
QString breakableText(const QString& text);
// A label that wraps.
ToneLabel* wrappedLabel(const QString& text, TextRole role, ToneLabel::Tone tone, QWidget* parent);
// A card with padding and a column (returned in COLUMN).
AppCard* paddedCard(QWidget* parent, QVBoxLayout** column);
// A row of an icon in ROLE's colour and TEXT beside it.
QWidget* iconRow(AppIcons::Name icon, QColor ColorScheme::*role, QWidget* text, QWidget* parent, int size = 20);

} // namespace orbvane
