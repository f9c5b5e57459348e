/*
 * Builds small text and widget pieces for the page. Widgets are created under the given parent,
 * which then owns them.
 */
#include "features/myserver/my_server_widgets.h"

#include "features/widgets/app_card.h"
#include "features/widgets/themed_icon.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orbvane {

QString breakableText(const QString& text)
{
    QString out;
    // Each character brings one break character, so "ab" becomes four units.
    out.reserve(text.size() * 2);
    for (const QChar c : text) {
        out.append(c);
        out.append(QChar(0x200B));
    }
    return out;
}

ToneLabel* wrappedLabel(const QString& text, TextRole role, ToneLabel::Tone tone, QWidget* parent)
{
    auto* label = new ToneLabel(text, role, tone, parent);
    label->setWordWrap(true);
    return label;
}

AppCard* paddedCard(QWidget* parent, QVBoxLayout** column)
{
    // The layout is installed on the card, which owns it. COLUMN is written unconditionally and
    // must not be null.
    auto* card = new AppCard(parent);
    *column = new QVBoxLayout(card);
    (*column)->setContentsMargins(16, 16, 16, 16);
    (*column)->setSpacing(10);
    return card;
}

QWidget* iconRow(AppIcons::Name icon, QColor ColorScheme::*role, QWidget* text, QWidget* parent, int size)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(new ThemedIcon(icon, size, role, row), 0, Qt::AlignTop);
    // TEXT changes owner here: from now on it is deleted with the row.
    text->setParent(row);
    layout->addWidget(text, 1);
    return row;
}

} // namespace orbvane
