#!/usr/bin/env bash
# scripts/check passes clean files and fails each kind of fault it checks:
# a misformatted copy of a tracked file, a use after move, and a coroutine
# taking a parameter by const reference (while the allowed forms pass).
# The samples live in a temporary folder with a compile_commands.json of
# their own, so the run is quick and the tree stays untouched.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

check() { ORBVANE_BUILD_DIR="$work" "$root/scripts/check" -j 2 "$@" >"$work/out" 2>&1; }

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
printf '[{"directory": "%s", "file": "coroutine.cpp", "arguments": ["clang++", "-std=c++20", "-c", "coroutine.cpp"]},
  {"directory": "%s", "file": "moved.cpp", "arguments": ["clang++", "-std=c++20", "-c", "moved.cpp"]}]\n' \
  "$work" "$work" >"$work/compile_commands.json"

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
echo "scripts/check: misformatting, use after move and coroutine reference parameters are caught"
