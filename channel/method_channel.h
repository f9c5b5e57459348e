#pragma once

#include "channel/channel_messenger.h"

#include <QString>

namespace orbvane {

// A named method channel over one end of a messenger.
class MethodChannel {
public:
    using Handler = MessageHandler;

    MethodChannel(QString name, ChannelMessenger& messenger);

    const QString& name() const { return _name; }

    // Calls `method` on the other side. Throws CodecValueError at once when
    // `arguments` holds a value the codec cannot carry; the task throws
    // PlatformException or MissingPluginException for the other side's
    // error answers.
    QCoro::Task<QVariant> invokeMethod(const QString& method, const QVariant& arguments = {});

    // Installs the handler for calls from the other side; an empty handler
    // removes it, so every call then gets the missing-method answer.
    void setMethodCallHandler(Handler handler);

private:
    QString _name;
    ChannelMessenger& _messenger;
};

} // namespace orbvane
