/*
 * Answers the app's request to switch the window between a dark and a light look. The constructor
 * puts a handler on the channel; each call goes through the route table to a static setter, which
 * swaps the palette and records the choice as a property on the window. The handler shares no
 * state with the channel object beyond a weak pointer to the window, so it needs no live
 * WindowChannel.
 */
#include "runner/window_channel.h"

#include "channel/method_channel.h"
#include "channel/platform_exception.h"

#include <QApplication>
#include <QStyle>

namespace orbvane {
namespace {

const QString kWindowChannelName = QStringLiteral("orbvane/window");
// A dynamic property on the window that holds "dark" or "light", so the current choice can be read
// back without comparing palettes.
const char* const kAppearanceProperty = "orbvaneAppearance";

} // namespace

const RouteTable<QString, WindowChannel::Method>& WindowChannel::methods()
{
    // Built once, on the first call. A new method needs a row here and a static function of the
    // same signature.
    static const RouteTable<QString, Method> table{
        {.name = QStringLiteral("setBrightness"), .handler = &WindowChannel::setBrightness},
    };
    return table;
}

WindowChannel::WindowChannel(ChannelMessenger& messenger, QWidget* window)
    : _channel(std::make_unique<MethodChannel>(kWindowChannelName, messenger))
{
    // Turns null by itself when the window is destroyed; a raw pointer captured by the handler
    // would dangle.
    QPointer<QWidget> weak(window);
    _channel->setMethodCallHandler(
        [weak](MethodCall call) -> QCoro::Task<QVariant> { co_return WindowChannel::handle(weak, call); });
}

// Defined here, where MethodChannel is a complete type, since the unique_ptr member has to delete
// it.
WindowChannel::~WindowChannel() = default;

QVariant WindowChannel::handle(const QPointer<QWidget>& window, const MethodCall& call)
{
    const Method method = methods().handlerFor(call.method);
    if (!method)
        throw MissingPluginException(kWindowChannelName, call.method);
    return method(window, call);
}

QVariant WindowChannel::setBrightness(const QPointer<QWidget>& window, const MethodCall& call)
{
    const QVariant dark = call.argument(QStringLiteral("dark"));
    // Only a real bool passes: a number or the text "true" is refused, not converted. The check
    // comes before the window test, so wrong arguments are reported even when the window is gone.
    if (dark.metaType().id() != QMetaType::Bool)
        throw MissingPluginException(kWindowChannelName, call.method);
    if (window) {
        window->setPalette(dark.toBool() ? darkPalette() : lightPalette());
        window->setProperty(kAppearanceProperty, dark.toBool() ? QStringLiteral("dark") : QStringLiteral("light"));
    }
    return {};
}

QPalette WindowChannel::lightPalette()
{
    // Taken from the current style and not from fixed colours, so it needs the QApplication to
    // exist.
    return QApplication::style()->standardPalette();
}

QPalette WindowChannel::darkPalette()
{
    QPalette p;
    const QColor window(0x20, 0x21, 0x24);
    const QColor base(0x17, 0x18, 0x1b);
    const QColor text(0xe8, 0xea, 0xed);
    const QColor disabledText(0x80, 0x86, 0x8b);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, disabledText);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, QColor(0x8a, 0xb4, 0xf8));
    p.setColor(QPalette::HighlightedText, base);
    p.setColor(QPalette::Link, QColor(0x8a, 0xb4, 0xf8));
    // The bevel shades derive from the window colour and keep their order: its brightest channel,
    // 0x24 (36), becomes about 54 for Light, 45 for Midlight and 39 for Mid.
    p.setColor(QPalette::Light, window.lighter(150));
    p.setColor(QPalette::Midlight, window.lighter(125));
    p.setColor(QPalette::Mid, window.lighter(110));
    p.setColor(QPalette::Dark, base);
    p.setColor(QPalette::Shadow, Qt::black);
    // Has to come after the calls above: setColor without a group writes the disabled group too
    // and would undo these greys.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    return p;
}

} // namespace orbvane
