/*
 * Sends a link over a method channel as fully percent-encoded text, so non-ASCII characters in it
 * arrive in encoded form.
 */
#include "runner/link_opener.h"

#include "runner/call_without_answer.h"

#include <QVariantMap>

namespace orbvane {

LinkOpener::LinkOpener(ChannelMessenger& messenger) : _channel(QStringLiteral("orbvane/links"), messenger) {}

void LinkOpener::open(const QUrl& link)
{
    callWithoutAnswer(_channel, QStringLiteral("openLink"),
                      QVariantMap{{QStringLiteral("url"), link.toString(QUrl::FullyEncoded)}});
}

} // namespace orbvane
