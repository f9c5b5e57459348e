/*
 * Turns a list of method calls into JSON lines, collected in memory and then written as a single
 * file.
 */
#include "tools/devtool/calls_file.h"

#include "core/util/app_error.h"
#include "core/util/json_variant.h"

#include <QSaveFile>

#include <nlohmann/json.hpp>

namespace orbvane::devtool {

void writeCallsFile(const QString& file, const QList<MethodCall>& calls)
{
    if (file.isEmpty())
        return;
    QByteArray lines;
    for (const MethodCall& call : calls) {
        nlohmann::ordered_json line;
        line["method"] = call.method;
        line["args"] = variantToJson(call.arguments);
        lines += QByteArray::fromStdString(line.dump()) + '\n';
    }
    // QSaveFile writes to a temporary file and replaces the target in commit(), so a failed write
    // leaves an earlier file as it was.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(lines) < 0 || !out.commit())
        throw AppError(QStringLiteral("cannot write %1: %2").arg(file, out.errorString()));
}

} // namespace orbvane::devtool
