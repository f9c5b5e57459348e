/*
 * Rethrows a stored exception to read its message as UTF-8; the pointer must not be null.
 */
#include "core/fileserver/failure_text.h"

namespace orbvane::fileserver {

QString failureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("неизвестная ошибка");
    }
}

} // namespace orbvane::fileserver
