/*
 * Builds one card for each URL up front and afterwards only shows or hides those after the first.
 * The constructor and setExpanded both leave index 0 alone as the head and loop from 1, so the
 * order of urls decides which address stays in view.
 */
#include "features/fileserver/address_list.h"

#include "features/screens/screen_context.h"
#include "features/widgets/app_icon_button.h"
#include "features/widgets/app_icons.h"
#include "l10n/app_localizations.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orbvane {

AddressList::AddressList(const ScreenContext& context, AddressCard::Kind kind, const QString& label,
                         const QStringList& urls, const QString& username, const QString& password, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    for (const QString& url : urls)
        _cards.append(new AddressCard(context, kind, label, url, username, password, this));
    // Without URLs the list stays an empty widget; first() needs a non-empty QList.
    if (_cards.isEmpty())
        return;
    auto* head = new QHBoxLayout;
    head->setSpacing(0);
    head->addWidget(_cards.first(), 1);
    if (_cards.size() > 1) {
        _expand = new AppIconButton(AppIcons::icon(AppIcons::Name::ExpandMore), context.texts.fsConnection(), this);
        _expand->setObjectName(QStringLiteral("expandAddresses"));
        connect(_expand, &QAbstractButton::clicked, this, [this] { setExpanded(!_expanded); });
        head->addWidget(_expand, 0, Qt::AlignTop);
    }
    column->addLayout(head);
    for (qsizetype i = 1; i < _cards.size(); ++i) {
        column->addWidget(_cards[i]);
        // Hidden to match _expanded, which starts false.
        _cards[i]->hide();
    }
}

void AddressList::setExpanded(bool expanded)
{
    _expanded = expanded;
    for (qsizetype i = 1; i < _cards.size(); ++i)
        _cards[i]->setVisible(expanded);
    // With one card there is no button, yet the flag is still recorded.
    if (_expand)
        _expand->setAccessibleDescription(expanded ? QStringLiteral("expanded") : QStringLiteral("collapsed"));
}

} // namespace orbvane
