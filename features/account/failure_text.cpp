/*
 * Rethrows the held exception to sort it by type; the AppError handler comes first, so its own
 * message is preferred to what().
 */
#include "features/account/failure_text.h"

#include "core/util/app_error.h"

namespace orbvane {

QString failureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const AppError& error) {
        return error.message();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace orbvane
