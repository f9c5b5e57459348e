/*
 * Checks that failures raised in separate areas, from key handling to file streaming, reach the
 * caller as AppError with their concrete type and exact message intact. Each case hands a failing
 * operation to one shared helper.
 */
#include "core/files/crypto_error.h"
#include "core/files/fs_e2e_crypto.h"
#include "core/http/http_response.h"
#include "core/models/json_conversion_error.h"
#include "core/models/mock_location.h"
#include "core/storage/keychain_factory.h"
#include "core/util/app_error.h"
#include "core/util/file_io_error.h"
#include "core/webdav/file_streamer.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

namespace orbvane {
namespace {

// What a caller that starts an operation sees: any failure is an AppError,
// the named type says which, and the message is the one the code gave.
template <typename Named>
void expectAppError(const std::function<void()>& operation, const QString& message)
{
    // An exception that is not an AppError passes through this helper and fails the test in the
    // framework.
    try {
        operation();
        ADD_FAILURE() << "nothing thrown, expected: " << message.toStdString();
    } catch (const AppError& error) {
        // Catching by reference keeps the thrown object's real type, so the cast can find it. A
        // type derived from Named passes as well.
        EXPECT_NE(dynamic_cast<const Named*>(&error), nullptr) << typeid(error).name();
        EXPECT_EQ(error.message(), message);
        // what() must hold the message as UTF-8.
        EXPECT_STREQ(error.what(), message.toUtf8().constData());
    }
}

TEST(AppError, NamedFailuresReachTheCallerAsAppErrorWithTheirMessage)
{
    expectAppError<ArgumentError>([] { FsE2eCrypto::fromKey("short"); },
                                  QStringLiteral("an end-to-end key has 32 bytes"));
    expectAppError<ArgumentError>([] { createKeychain(QStringLiteral("vault"), QString()); },
                                  QStringLiteral("unknown keychain kind \"vault\" (system or memory)"));
    // "lat" is present, so the error has to name the missing "lng".
    expectAppError<JsonTypeError>(
        [] {
            MockLocation::fromJson({{"lat", 1.5}});
        },
        QStringLiteral("location needs a number \"lng\""));
    expectAppError<FileIoError>(
        [] {
            // The response is just an argument to fill: the path does not exist, and the open
            // error must come out through runTask.
            HttpResponse unused(nullptr, false, false);
            test::runTask(FileStreamer::send(unused, QStringLiteral("/no/such/file"), 0, 1, {}));
        },
        QStringLiteral("cannot open /no/such/file"));
    // Non-ASCII text survives the round trip through what().
    expectAppError<AppError>([] { throw CryptoError(QStringLiteral("clé refusée")); }, QStringLiteral("clé refusée"));
}

} // namespace
} // namespace orbvane
