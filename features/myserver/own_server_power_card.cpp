/*
 * Lays out the power card once in the constructor, then showView() refreshes the same widgets from
 * each new view. Presses leave through the pressed signal; the card itself starts or stops
 * nothing.
 */
#include "features/myserver/own_server_power_card.h"

#include "features/myserver/status_line.h"
#include "features/widgets/app_button.h"
#include "features/widgets/app_icons.h"
#include "features/widgets/tone_label.h"

#include <QVBoxLayout>

namespace orbvane {

OwnServerPowerCard::OwnServerPowerCard(const QString& name, const QString& intro, QWidget* parent)
    : AppCard(parent), _status(new StatusLine(this)),
      _error(new ToneLabel(QString(), TextRole::BodyMedium, ToneLabel::Tone::Error, this)),
      _button(new AppButton(AppButton::Kind::Filled, QString(), this))
{
    // NAME "wg" gives "wgPower", "wgStatus", "wgError" and "wgPowerButton".
    setObjectName(name + QStringLiteral("Power"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    // An empty introduction adds no label, so it leaves no gap in the column.
    if (!intro.isEmpty()) {
        auto* text = new ToneLabel(intro, TextRole::BodyMedium, ToneLabel::Tone::Plain, this);
        text->setWordWrap(true);
        column->addWidget(text);
    }
    _status->setObjectName(name + QStringLiteral("Status"));
    _error->setObjectName(name + QStringLiteral("Error"));
    _error->setWordWrap(true);
    _error->hide();
    _button->setObjectName(name + QStringLiteral("PowerButton"));
    column->addWidget(_status);
    column->addWidget(_error);
    column->addWidget(_button);
    connect(_button, &AppButton::clicked, this, &OwnServerPowerCard::pressed);
}

void OwnServerPowerCard::showView(const OwnServerPowerView& view)
{
    _status->setStatus(view.status.text, view.colour);
    _error->setVisible(view.error.has_value());
    _error->setText(view.error ? view.error->text : QString());
    // _stops starts empty, so the first view sets the icon whichever way it points. Later the icon
    // is replaced only when the value flips: false after false skips it.
    if (_stops != view.stops) {
        _stops = view.stops;
        _button->setIcon(AppIcons::icon(view.stops ? AppIcons::Name::Stop : AppIcons::Name::Play));
    }
    _button->setText(view.button.text);
    _button->setAccessibleName(view.button.text);
    _button->setEnabled(view.enabled);
}

} // namespace orbvane
