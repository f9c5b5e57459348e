#!/usr/bin/env bash
# scripts/check passes clean files and fails each kind of fault it checks:
# a misformatted copy of a tracked file, a use after move, a coroutine
# taking a parameter by const reference (while the allowed forms pass), a
# task dropped unawaited (while awaited and detached ones pass), and the
# tree's rules (the global thread pool, a network manager outside core/net,
# desktop services outside Platform, a nested event loop, a test double in
# shipped code).
# Clean results come from its cache only while nothing the checks read has
# changed: a header, a NOLINT marker; findings are never cached.
# The samples live in a temporary folder with a compile_commands.json of
# their own, so the run is quick and the tree stays untouched.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

check() { ORBVANE_BUILD_DIR="$work" ORBVANE_CHECK_CACHE="$work/cache" "$root/scripts/check" -j 2 "$@" >"$work/out" 2>&1; }
cached() { grep -q "scripts/check: $1 of $2 compile units passed from the cache" "$work/out" || { cat "$work/out"; fail "$3"; }; }

cat >"$work/coroutine.cpp" <<'CPP'
#include <coroutine>
#include <string>

struct Task {
    struct promise_type {
        Task get_return_object() { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() {}
    };
};

Task byValue(std::string text)
{
    co_return;
}

Task byReference(std::string& text)
{
    co_return;
}

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters)
Task markedAsKeptAlive(const std::string& text)
{
    co_return;
}

Task byConstReference(const std::string& text)
{
    co_return;
}
CPP
cat >"$work/moved.cpp" <<'CPP'
#include <string>
#include <utility>

std::size_t movedThenRead(std::string text)
{
    std::string other = std::move(text);
    return other.size() + text.size();
}
CPP
cat >"$work/reads.h" <<'CPP'
#define READ_AGAIN(text) 0
CPP
cat >"$work/header_moved.cpp" <<'CPP'
#include "reads.h"

#include <string>
#include <utility>

std::size_t movedThenMaybeRead(std::string text)
{
    std::string other = std::move(text);
    return other.size() + READ_AGAIN(text);
}
CPP
# The coroutine sample's includes and task type, for one more sample.
head -n 12 "$work/coroutine.cpp" >"$work/task.h"
cat >"$work/marked.cpp" <<'CPP'
#include "task.h"

// NOLINTNEXTLINE(cppcoreguidelines-avoid-reference-coroutine-parameters)
Task markedAsKeptAlive(const std::string& text)
{
    co_return;
}
CPP
# Tasks as QCoro's, with the one helper that may let them go.
cat >"$work/tasks.cpp" <<'CPP'
#include <coroutine>

namespace QCoro {
template <typename T = void>
class Task {
public:
    struct promise_type {
        Task get_return_object() { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() {}
    };
    ~Task() {}
    bool await_ready() { return true; }
    void await_suspend(std::coroutine_handle<>) {}
    void await_resume() {}
};
} // namespace QCoro

namespace orbvane {
struct ErrorReporter {
    static void runDetached(QCoro::Task<> task);
};
QCoro::Task<> pollDir();

void ErrorReporter::runDetached(QCoro::Task<> task)
{
    [](QCoro::Task<> running) -> QCoro::Task<> { co_await running; }(static_cast<QCoro::Task<>&&>(task));
}

QCoro::Task<> awaited()
{
    co_await pollDir();
    auto kept = pollDir();
    co_await kept;
}

void detached()
{
    ErrorReporter::runDetached(pollDir());
}

void dropped(bool again)
{
    pollDir();
    if (again)
        (void)pollDir();
}
} // namespace orbvane
CPP
# A unity batch, as CMake writes it: its members are checked through it.
mkdir -p "$work/Unity"
cp "$work/moved.cpp" "$work/batched_moved.cpp"
printf 'int batchedClean()\n{\n    return 1;\n}\n' >"$work/batched_clean.cpp"
printf '#include "%s"\n\n#include "%s"\n' "$work/batched_clean.cpp" "$work/batched_moved.cpp" >"$work/Unity/unity_0_cxx.cxx"
entries="{\"directory\": \"$work\", \"file\": \"$work/Unity/unity_0_cxx.cxx\", \"arguments\": [\"clang++\", \"-std=c++20\", \"-I$work\", \"-c\", \"Unity/unity_0_cxx.cxx\"]}"
for name in coroutine moved header_moved marked tasks; do
  entries+="${entries:+,}{\"directory\": \"$work\", \"file\": \"$name.cpp\", \"arguments\": [\"clang++\", \"-std=c++20\", \"-o\", \"$name.o\", \"-c\", \"$name.cpp\"]}"
done
echo "[$entries]" >"$work/compile_commands.json"

# Formatting: a tracked file passes, the same file with its indentation
# changed fails.
cp "$root/core/util/clock.cpp" "$work/clock_copy.h"
check "$work/clock_copy.h" || { cat "$work/out"; fail "a tracked file's copy is reported"; }
sed -i 's/^    /  /' "$work/clock_copy.h"
if check "$work/clock_copy.h"; then fail "a misformatted file passes"; fi
grep -q 'clock_copy.h:.*clang-format' "$work/out" || { cat "$work/out"; fail "the misformatted file is not named"; }

# clang-tidy runs with the tree's checks.
if check "$work/moved.cpp"; then fail "a use after move passes"; fi
grep -q 'moved.cpp:7:.*bugprone-use-after-move' "$work/out" || { cat "$work/out"; fail "the use after move is not named"; }

# Coroutine parameters: only the const reference without a marker fails.
if check "$work/coroutine.cpp"; then fail "a coroutine taking a const reference passes"; fi
grep -q 'coroutine.cpp:30:.*cppcoreguidelines-avoid-reference-coroutine-parameters' "$work/out" ||
  { cat "$work/out"; fail "the const reference parameter is not named"; }
[[ $(grep -c 'avoid-reference-coroutine-parameters\]' "$work/out") == 1 ]] ||
  { cat "$work/out"; fail "an allowed parameter is reported"; }
# Discarded tasks: the statement and the cast to void fail; the awaited
# tasks and the detach helper's own pass.
if check "$work/tasks.cpp"; then fail "a dropped task passes"; fi
grep -q 'tasks.cpp:46:.*orbvane-discarded-task' "$work/out" || { cat "$work/out"; fail "the dropped task is not named"; }
grep -q 'tasks.cpp:48:.*orbvane-discarded-task' "$work/out" || { cat "$work/out"; fail "the task cast to void is not named"; }
[[ $(grep -c 'orbvane-discarded-task\]' "$work/out") == 2 ]] ||
  { cat "$work/out"; fail "an awaited or detached task is reported"; }
# The cache: a clean file passes from it the second time; a header change
# that plants a fault, and a NOLINT marker taken away, make a new key; a
# finding is reported again on every run; --all checks every file anyway.
check "$work/header_moved.cpp" || { cat "$work/out"; fail "a clean file is reported"; }
cached 0 1 "a clean file came from the cache on its first check"
check "$work/header_moved.cpp" || { cat "$work/out"; fail "a clean file is reported the second time"; }
cached 1 1 "a clean file checked again did not come from the cache"
# The same check from a clone in another folder takes the cached result.
mkdir -p "$work/clone/scripts"
cp "$root/scripts/check" "$work/clone/scripts/check"
cp "$root/.clang-tidy" "$root/.clang-format" "$work/clone/"
ORBVANE_BUILD_DIR="$work" ORBVANE_CHECK_CACHE="$work/cache" "$work/clone/scripts/check" -j 2 "$work/header_moved.cpp" \
  >"$work/out" 2>&1 || { cat "$work/out"; fail "a clean file is reported from another clone"; }
cached 1 1 "a clone in another folder did not take the cached result"
check --all "$work/header_moved.cpp" || { cat "$work/out"; fail "a clean file is reported under --all"; }
cached 0 1 "--all took a result from the cache"
echo '#define READ_AGAIN(text) text.size()' >"$work/reads.h"
if check "$work/header_moved.cpp"; then fail "a use after move planted in a header passes from the cache"; fi
grep -q 'header_moved.cpp:9:.*bugprone-use-after-move' "$work/out" || { cat "$work/out"; fail "the planted use after move is not named"; }
if check "$work/header_moved.cpp"; then fail "a finding was cached"; fi
check "$work/marked.cpp" || { cat "$work/out"; fail "a marked coroutine parameter is reported"; }
check "$work/marked.cpp" && cached 1 1 "the marked coroutine did not come from the cache"
sed -i '/NOLINTNEXTLINE/d' "$work/marked.cpp"
if check "$work/marked.cpp"; then fail "a coroutine whose marker was taken away passes from the cache"; fi
# A file compiled in a unity batch is checked through the batch, and its
# findings name the file they are in.
if check "$work/batched_clean.cpp"; then fail "a use after move in a unity batch passes"; fi
grep -q 'batched_moved.cpp:7:.*bugprone-use-after-move' "$work/out" || { cat "$work/out"; fail "the batch member's finding is not named"; }
# The tree's rules, in the clone: the global thread pool planted in
# core/webdav and a network manager outside core/net fail; the same lines
# in core/concurrency and core/net, and the runner's updater, pass.
rules() { ORBVANE_BUILD_DIR="$work" ORBVANE_CHECK_CACHE="$work/cache" "$work/clone/scripts/check" -j 2 "$@" >"$work/out" 2>&1; }
mkdir -p "$work/clone/core/webdav" "$work/clone/core/concurrency" "$work/clone/core/net" "$work/clone/core/relay" \
  "$work/clone/runner"
printf '#include <QThreadPool>\n\nauto* planted = QThreadPool::globalInstance();\n' >"$work/clone/core/webdav/planted.h"
if rules "$work/clone/core/webdav/planted.h"; then fail "the global thread pool in core/webdav passes"; fi
grep -q 'core/webdav/planted.h:3:.*orbvane-executors-only' "$work/out" || { cat "$work/out"; fail "the global pool is not named"; }
printf '#include <QtConcurrent>\n\nauto planted = QtConcurrent::run([] { return 1; });\n' >"$work/clone/core/webdav/bare_run.h"
if rules "$work/clone/core/webdav/bare_run.h"; then fail "a bare QtConcurrent::run in core/webdav passes"; fi
cp "$work/clone/core/webdav/planted.h" "$work/clone/core/concurrency/planted.h"
rules "$work/clone/core/concurrency/planted.h" || { cat "$work/out"; fail "core/concurrency may use the pools"; }
printf '#include <QNetworkAccessManager>\n\nauto* planted = new QNetworkAccessManager;\n' >"$work/clone/core/relay/manager.h"
if rules "$work/clone/core/relay/manager.h"; then fail "a network manager in core/relay passes"; fi
grep -q 'core/relay/manager.h:1:.*orbvane-one-http-stack' "$work/out" || { cat "$work/out"; fail "the network manager is not named"; }
cp "$work/clone/core/relay/manager.h" "$work/clone/core/net/manager.h"
cp "$work/clone/core/relay/manager.h" "$work/clone/runner/update_manager.h"
rules "$work/clone/core/net/manager.h" "$work/clone/runner/update_manager.h" ||
  { cat "$work/out"; fail "core/net and the runner's updater may hold a network manager"; }
# Desktop services, the clipboard and file dialogs only in the Platform
# implementation: a call planted in features/ fails, the same line in
# qt_platform.cpp passes.
mkdir -p "$work/clone/features/home" "$work/clone/features/screens" "$work/clone/features/capture"
printf '#include <QDesktopServices>\n\nbool planted = QDesktopServices::openUrl(QUrl());\n' \
  >"$work/clone/features/home/planted.h"
if rules "$work/clone/features/home/planted.h"; then fail "desktop services in features/home pass"; fi
grep -q 'features/home/planted.h:3:.*orbvane-platform-only' "$work/out" || { cat "$work/out"; fail "desktop services are not named"; }
printf 'auto* planted = QGuiApplication::clipboard();\nQFileDialog dialog;\n' >"$work/clone/features/home/clipboard.h"
if rules "$work/clone/features/home/clipboard.h"; then fail "the clipboard and a file dialog in features/home pass"; fi
[[ $(grep -c 'orbvane-platform-only\]' "$work/out") == 2 ]] || { cat "$work/out"; fail "the clipboard or the dialog is not named"; }
cp "$work/clone/features/home/planted.h" "$work/clone/features/screens/qt_platform.h"
cp "$work/clone/features/home/clipboard.h" "$work/clone/features/capture/qt_clipboard_access.h"
rules "$work/clone/features/screens/qt_platform.h" "$work/clone/features/capture/qt_clipboard_access.h" ||
  { cat "$work/out"; fail "the Platform implementation may use desktop services and the clipboard"; }
# Nested event loops and blocking D-Bus calls: a QEventLoop planted in the
# runner fails, and so do a menu's exec() and a blocking call; a line
# marked with the rule's name passes, and so does the program's own loop.
mkdir -p "$work/clone/runner/overlays"
printf '#include <QEventLoop>\n\nvoid wait()\n{\n    QEventLoop loop;\n    loop.exec();\n}\n' \
  >"$work/clone/runner/overlays/planted.h"
if rules "$work/clone/runner/overlays/planted.h"; then fail "a QEventLoop in the runner passes"; fi
grep -q 'runner/overlays/planted.h:5:.*orbvane-no-nested-loop' "$work/out" || { cat "$work/out"; fail "the QEventLoop is not named"; }
printf 'menu->exec(QCursor::pos());\nreply = bus.call(message, QDBus::Block);\nQDBusConnection::sessionBus().call(message);\n' \
  >"$work/clone/features/home/loops.h"
if rules "$work/clone/features/home/loops.h"; then fail "a menu's loop and blocking D-Bus calls pass"; fi
[[ $(grep -c 'orbvane-no-nested-loop\]' "$work/out") == 3 ]] || { cat "$work/out"; fail "a nested loop or blocking call is not named"; }
printf 'drag->exec(Qt::CopyAction); // NOLINT(orbvane-no-nested-loop): a drag has no other way\n' \
  >"$work/clone/features/home/drag.h"
printf 'int main()\n{\n    return app.exec();\n}\n' >"$work/clone/runner/main.h"
rules "$work/clone/features/home/drag.h" "$work/clone/runner/main.h" ||
  { cat "$work/out"; fail "a marked drag or the program's own loop is reported"; }
# Test doubles live in tests/support: a scripted stand-in planted in
# features/, a shipped file that includes the tests' support and the
# screens' "settle" loop planted back in features/screens fail; the same
# stand-in in tests/support passes.
mkdir -p "$work/clone/features/account" "$work/clone/tests/support"
printf 'class ScriptedAccountQuestions : public AccountQuestions {};\n' \
  >"$work/clone/features/account/scripted_questions.h"
printf '#include "tests/support/run_task.h"\n\nauto* planted = new test::RecordingPlatform;\n' \
  >"$work/clone/core/webdav/from_tests.h"
if rules "$work/clone/features/account/scripted_questions.h" "$work/clone/core/webdav/from_tests.h"; then
  fail "a test double in shipped code passes"
fi
grep -q 'features/account/scripted_questions.h:1:.*orbvane-no-test-doubles' "$work/out" ||
  { cat "$work/out"; fail "the scripted stand-in is not named"; }
[[ $(grep -c 'core/webdav/from_tests.h:.*orbvane-no-test-doubles\]' "$work/out") == 2 ]] ||
  { cat "$work/out"; fail "the include of the tests' support or its double is not named"; }
printf 'void settle()\n{\n    QCoreApplication::processEvents(QEventLoop::AllEvents);\n}\n' \
  >"$work/clone/features/screens/page_work.cpp"
if rules "$work/clone/features/screens/page_work.cpp"; then fail "the settle loop in features/screens passes"; fi
cp "$work/clone/features/account/scripted_questions.h" "$work/clone/tests/support/scripted_questions.h"
rules "$work/clone/tests/support/scripted_questions.h" || { cat "$work/out"; fail "tests/support may hold test doubles"; }
echo "scripts/check: misformatting, use after move, coroutine reference parameters, dropped tasks and the tree's rules are caught"
