// Running out of file descriptors: what counts, the note, and the pending
// restart the file server's controller takes.
#include "core/diagnostics/error_reporter.h"
#include "core/diagnostics/fd_exhaustion_recorder.h"
#include "core/net/http_client_error.h"
#include "core/util/clock.h"
#include "core/util/manual_timer_source.h"
#include "tests/support/run_task.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace orbvane {
namespace {

using test::runTask;

TEST(FdExhaustionLooksLike, RecognisesTheCodesAndTheTexts)
{
    // EMFILE is the limit of one process and ENFILE that of the whole system; both have to count.
    // The two are built with different error categories, so the answer must not depend on one of
    // them.
    const std::system_error emfile(EMFILE, std::generic_category(), "accept");
    const std::system_error enfile(ENFILE, std::system_category(), "socket");
    const std::system_error enobufs(ENOBUFS, std::system_category(), "send");
    const std::system_error refused(ECONNREFUSED, std::system_category(), "connect");
    EXPECT_TRUE(FdExhaustionRecorder::looksLike(emfile));
    EXPECT_TRUE(FdExhaustionRecorder::looksLike(enfile));
    EXPECT_TRUE(FdExhaustionRecorder::looksLike(enobufs)) << "its system text says no buffer space";
    EXPECT_FALSE(FdExhaustionRecorder::looksLike(refused));
    // Code 24 counts whatever the message says.
    EXPECT_TRUE(FdExhaustionRecorder::looksLike(FdExhaustionRecorder::OsError{24, "something else"}, "x"));

    // No code is passed with these texts, so the words alone decide. Upper and lower case make no
    // difference, the Russian text counts as the English one does, and an empty text is no match.
    struct Case {
        const char* text;
        bool exhausted;
    };
    for (const Case& c : {
             Case{"Socket error: Too many open files", true},
             Case{"TOO MANY OPEN sockets", true},
             Case{"Слишком много открытых файлов", true},
             Case{"write: No Buffer Space available", true},
             Case{"Connection refused", false},
             Case{"", false},
         }) {
        EXPECT_EQ(FdExhaustionRecorder::looksLike(std::nullopt, QString::fromUtf8(c.text)), c.exhausted) << c.text;
    }
    const HttpClientError network(HttpClientError::Kind::Network, "relay: Too many open files");
    EXPECT_TRUE(FdExhaustionRecorder::looksLike(network));
    EXPECT_FALSE(FdExhaustionRecorder::looksLike(std::runtime_error("disk full")));
}

// The members are built in the order they are declared: the timers need the clock, the reporter
// needs both, and the recorder needs the reporter and the clock. Keep that order when adding to
// them.
class FdExhaustionRecorderTest : public ::testing::Test {
protected:
    ManualClock clock{1'700'000'000'000};
    ManualTimerSource timers{clock};
    ErrorReporter reporter{clock, timers};
    FdExhaustionRecorder recorder{reporter, clock};
    test::TempDir dir;
};

TEST_F(FdExhaustionRecorderTest, DetectionIsNotedAndPendsForFiveMinutes)
{
    ASSERT_TRUE(reporter.setLogFolder(dir.path()));
    EXPECT_FALSE(recorder.noteIf("Connection refused", "RemoteAccessAgent._connectOnce"));
    EXPECT_FALSE(recorder.pendingRestart());
    EXPECT_EQ(recorder.count(), 0);

    FdExhaustion& asRelaySees = recorder;
    EXPECT_TRUE(asRelaySees.noteIf("Too many open files", "RemoteAccessAgent._connectOnce"));
    // The log is read after idle() has finished, since the note may still be on its way to the
    // file when noteIf returns.
    runTask(reporter.idle());
    const QString log = QString::fromUtf8(dir.read("ui-errors.log"));
    EXPECT_TRUE(log.contains(QStringLiteral(
        "Кончились файловые дескрипторы (Too many open files). Изнутри процесса это не лечится: ни новый сокет, ни "
        "чтение каталога уже не открыть — нужен перезапуск приложения. Случай №1 за запуск.\n"
        "где: RemoteAccessAgent._connectOnce\n")))
        << log.toStdString();

    // 299,000 ms after the note the restart still pends; 1,000 ms more makes exactly 300,000 ms,
    // five minutes, and it is gone. The end of the window is thus outside it, and takeDetection
    // follows the same limit.
    clock.advance(299'000);
    EXPECT_TRUE(recorder.pendingRestart());
    clock.advance(1'000);
    EXPECT_FALSE(recorder.pendingRestart());
    EXPECT_FALSE(recorder.takeDetection());
}

TEST_F(FdExhaustionRecorderTest, TakingADetectionClearsItButKeepsTheCount)
{
    EXPECT_TRUE(recorder.noteIf(std::system_error(EMFILE, std::generic_category(), "open"), "FolderIndex.scan"));
    EXPECT_TRUE(recorder.noteIf("too many open files", "WebDavServer.accept"));
    // Two notes came in before the take, so the detection names the later place,
    // WebDavServer.accept, and carries the count of 2.
    const auto detection = recorder.takeDetection();
    ASSERT_TRUE(detection);
    EXPECT_EQ(detection->place, "WebDavServer.accept");
    EXPECT_EQ(detection->count, 2);
    EXPECT_EQ(FdExhaustionRecorder::restartReason(*detection),
              QStringLiteral("кончились файловые дескрипторы (WebDavServer.accept, случаев: 2)"));
    EXPECT_FALSE(recorder.pendingRestart());
    EXPECT_FALSE(recorder.takeDetection());
    EXPECT_EQ(recorder.count(), 2);
}

TEST_F(FdExhaustionRecorderTest, NoteKeepsNoRelayTokenOfTheFailedRequest)
{
    ASSERT_TRUE(reporter.setLogFolder(dir.path()));
    // The path holds the token, so the note may keep the scheme, host and port of the address and
    // nothing after them. The text behind the address still has to come through, colon included,
    // as it says what went wrong.
    EXPECT_TRUE(recorder.noteIf("GET https://relay.example:8443/fs/SECRET-TOKEN/dev/?syncindex=1: Too many open files",
                                "RemoteAccessAgent.probeAddressable"));
    runTask(reporter.idle());
    const QString log = QString::fromUtf8(dir.read("ui-errors.log"));
    EXPECT_TRUE(log.contains("(GET https://relay.example:8443: Too many open files)")) << log.toStdString();
    EXPECT_FALSE(log.contains("SECRET-TOKEN"));
    // User name, password, path and query all go; the words after the space are not part of the
    // address and stay.
    EXPECT_EQ(FdExhaustionRecorder::withoutAddressPaths("wss://u:p@relay.example/fs-agent?t=x and more"),
              "wss://relay.example and more");
}

} // namespace
} // namespace orbvane
