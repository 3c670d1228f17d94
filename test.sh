#!/usr/bin/env bash
# Builds Quorvel and runs every test twice: a Release build, then a Debug build
# with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
quorvel_install_packages "${QUORVEL_TEST_PACKAGES[@]}"

jobs=$(quorvel_jobs)
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/support/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

build_and_test() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja "$@"
    cmake --build "$dir" -j "$jobs"
    ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 600
}

echo "== Release build"
build_and_test build/release -DCMAKE_BUILD_TYPE=Release -DQUORVEL_BUILD_TESTS=ON -DQUORVEL_BUILD_BENCH=ON
# The offscreen platform lacks the key bindings of a real desktop (a text box
# takes Ctrl+E there), so the window and view tests run once more on X11.
echo "== Release build on X11 (Xvfb)"
for suite in quorvel_ui_tests quorvel_app_tests; do
    QT_QPA_PLATFORM=xcb xvfb-run -a "build/release/tests/$suite" --gtest_brief=1
done
echo "== Debug build with sanitizers"
build_and_test build/asan -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_SANITIZE=ON -DQUORVEL_BUILD_TESTS=ON -DQUORVEL_BUILD_BENCH=OFF
echo "All tests passed in both builds."
