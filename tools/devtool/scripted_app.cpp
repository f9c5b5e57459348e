/*
 * Plays the app's container against a scripted runner. The script is loaded before the container
 * is built over the command's own services, so the container's first calls already meet scripted
 * answers.
 */
#include "tools/devtool/scripted_app.h"

#include "core/app/core_services.h"
#include "core/util/app_error.h"
#include "core/util/json_qstring.h"
#include "core/util/json_variant.h"
#include "features/container/app_container.h"
#include "tools/devtool/calls_file.h"
#include "tools/devtool/devtool_context.h"

#include <QSaveFile>

namespace orbvane::devtool {

ScriptedApp::ScriptedApp(DevtoolContext& ctx, const QString& script) : _runner(_messenger.platformEnd())
{
    using Json = nlohmann::ordered_json;
    if (script.isEmpty())
        throw UsageError("this needs --fake-runner FILE");
    // Exceptions are switched off here, so broken JSON comes back as a discarded value to test
    // for.
    const Json parsed = Json::parse(ctx.readInput(script).toStdString(), nullptr, false);
    if (parsed.is_discarded())
        throw UsageError(QStringLiteral("%1 is not JSON").arg(script).toStdString());
    try {
        _runner.load(parsed);
    } catch (const AppError& error) {
        throw UsageError(error.message().toStdString());
    }
    CoreServices& core = ctx.services();
    _reporter = std::make_unique<ErrorReporter>(core.clock(), _timers);
    _container = std::make_unique<AppContainer>(core, _messenger.appEnd(), *_reporter, _timers);
    _container->setRunsForegroundSession(false);
}

// Defined here because the header only declares AppContainer, and its unique_ptr needs the full
// type to delete it.
ScriptedApp::~ScriptedApp() = default;

void ScriptedApp::writeCalls(const QString& file) const
{
    writeCallsFile(file, _runner.calls());
}

} // namespace orbvane::devtool
