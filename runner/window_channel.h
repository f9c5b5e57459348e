#pragma once

#include "channel/method_call.h"
#include "core/util/route_table.h"

#include <QPalette>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace orbvane {

class ChannelMessenger;
class MethodChannel;

// "orbvane/window": the app asks for the window's appearance to follow its
// theme ("setBrightness" {"dark": bool}). The handler holds the window
// weakly and keeps answering once the window is gone.
class WindowChannel {
public:
    WindowChannel(ChannelMessenger& messenger, QWidget* window);
    ~WindowChannel();

    static QPalette darkPalette();
    static QPalette lightPalette();

    // The answer to one call; throws MissingPluginException for another
    // method or arguments other than a map with a bool "dark".
    static QVariant handle(const QPointer<QWidget>& window, const MethodCall& call);

private:
    using Method = QVariant (*)(const QPointer<QWidget>& window, const MethodCall& call);
    static const RouteTable<QString, Method>& methods();
    static QVariant setBrightness(const QPointer<QWidget>& window, const MethodCall& call);

    std::unique_ptr<MethodChannel> _channel;
};

} // namespace orbvane
