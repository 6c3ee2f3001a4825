# Sourced by the scripts that run tests. The fixtures stop their services; this catches what an
# interrupted or failed run left behind in build directory $1.
stop_leftover_services() {
    local build=$1 pids service
    # The shared services and the sets of their own some suites run (test-services-<set>).
    for pids in "$build"/test-services/*.pids "$build"/test-services-*/*.pids; do
        [ -e "$pids" ] || continue
        service=$(basename "$pids" .pids)
        tests/support/services.sh stop "$service" "$(dirname "$pids")" >/dev/null || true
    done
}
