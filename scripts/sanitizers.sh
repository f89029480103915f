# shellcheck shell=bash
# The run-time settings of the AddressSanitizer and UndefinedBehaviorSanitizer build
# (-DPONTUARO_SANITIZE=ON), used by ./test.sh --sanitize. Sourced; needs PONTUARO_ROOT.

# Exports the sanitizers' options: every finding ends the test with a report, leaks are
# checked at exit, and only the leaks of third-party libraries listed in
# tests/sanitize/lsan-suppressions.txt are ignored.
sanitizer_environment() {
    export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    export LSAN_OPTIONS="suppressions=$PONTUARO_ROOT/tests/sanitize/lsan-suppressions.txt:print_suppressions=0"
}
