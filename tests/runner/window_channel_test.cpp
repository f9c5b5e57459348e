/*
 * Drives the window handler through a method channel over an in-process messenger and reads the
 * effect from the widget's palette. Each table row runs from a light and from a dark start with
 * fresh objects, so no row sees another's colours. An accepted call returns an invalid QVariant
 * and sets the palette; a refused one surfaces as MissingPluginException and leaves it alone. The
 * last test destroys the window first and expects the same split between accepted and refused
 * arguments.
 */
#include "channel/in_process_messenger.h"
#include "channel/method_channel.h"
#include "channel/platform_exception.h"
#include "runner/window_channel.h"
#include "tests/support/run_task.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace orbvane;
using orbvane::test::runTask;

namespace {

enum class AppearanceOutcome { NotImplemented, Dark, Light };

struct BrightnessCase {
    const char* name;
    QString method;
    QVariant arguments;
    AppearanceOutcome outcome;
};

bool isDark(const QWidget& widget)
{
    // Lightness runs from 0 to 255, so the limit halves the range: 127 counts as dark, 128 as
    // light.
    return widget.palette().color(QPalette::Window).lightness() < 128;
}

} // namespace

TEST(WindowChannel, SetBrightnessFollowsTheDarkFlagAndRefusesAnythingElse)
{
    // The flag must be a real bool: QVariant's toBool() would turn both "yes" and 1 into true, so
    // the text and number rows catch a handler that converts instead of checking the type.
    const BrightnessCase cases[] = {
        {"dark", "setBrightness", QVariantMap{{"dark", true}}, AppearanceOutcome::Dark},
        {"light", "setBrightness", QVariantMap{{"dark", false}}, AppearanceOutcome::Light},
        {"text flag", "setBrightness", QVariantMap{{"dark", QStringLiteral("yes")}}, AppearanceOutcome::NotImplemented},
        {"number flag", "setBrightness", QVariantMap{{"dark", 1}}, AppearanceOutcome::NotImplemented},
        {"no flag", "setBrightness", QVariantMap{{"light", true}}, AppearanceOutcome::NotImplemented},
        {"no arguments", "setBrightness", QVariant(), AppearanceOutcome::NotImplemented},
        {"list arguments", "setBrightness", QVariantList{true}, AppearanceOutcome::NotImplemented},
        {"other method", "setTheme", QVariantMap{{"dark", true}}, AppearanceOutcome::NotImplemented},
        {"case differs", "SetBrightness", QVariantMap{{"dark", true}}, AppearanceOutcome::NotImplemented},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With a single start, a call that did nothing could pass: the dark row proves a change
        // only from the light start.
        for (const bool startDark : {false, true}) {
            InProcessMessenger messenger;
            QWidget window;
            window.setPalette(startDark ? WindowChannel::darkPalette() : WindowChannel::lightPalette());
            WindowChannel handler(messenger.platformEnd(), &window);
            MethodChannel app(QStringLiteral("orbvane/window"), messenger.appEnd());

            auto call = [&] { return runTask(app.invokeMethod(c.method, c.arguments)); };
            switch (c.outcome) {
            case AppearanceOutcome::NotImplemented:
                EXPECT_THROW(call(), MissingPluginException);
                EXPECT_EQ(isDark(window), startDark) << "bad calls change nothing";
                break;
            case AppearanceOutcome::Dark:
            case AppearanceOutcome::Light:
                EXPECT_FALSE(call().isValid()) << "answers null";
                EXPECT_EQ(isDark(window), c.outcome == AppearanceOutcome::Dark);
                break;
            }
        }
    }
}

TEST(WindowChannel, AnswersNullOnceTheWindowIsGone)
{
    InProcessMessenger messenger;
    auto window = std::make_unique<QWidget>();
    WindowChannel handler(messenger.platformEnd(), window.get());
    MethodChannel app(QStringLiteral("orbvane/window"), messenger.appEnd());
    // From here the handler outlives the widget it was given, so the calls below must be answered
    // without it.
    window.reset();

    EXPECT_FALSE(runTask(app.invokeMethod(QStringLiteral("setBrightness"), QVariantMap{{"dark", true}})).isValid());
    EXPECT_THROW(runTask(app.invokeMethod(QStringLiteral("setBrightness"), QVariantMap{{"dark", "yes"}})),
                 MissingPluginException);
}
