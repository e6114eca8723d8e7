# What the scripts that run the fetch tool as a user does share
# (tests/http_servers/fetch_tool.sh, tests/ssl/fetch_https.sh); sourced by
# them with their arguments, [EMULATOR] FETCH-EXECUTABLE, which become the
# command line in `fetch`.
#
#   check WHAT EXPECTED ACTUAL   counts a failure, and names it, when the
#                                two differ
#   run_fetch OUTPUT ARG...      runs fetch with its standard output going
#                                to OUTPUT (its errors to fetch.err); prints
#                                its exit status
#   end_checks NAME              says all passed, if so; ends the script,
#                                with status 1 after any failure

fetch=("$@")
failures=0

check() {
    local what=$1 expected=$2 actual=$3
    if [ "$expected" != "$actual" ]; then
        echo "FAILED: $what: expected $expected, got $actual"
        failures=$((failures + 1))
    fi
}

run_fetch() {
    local output=$1
    shift
    "${fetch[@]}" "$@" > "$output" 2> fetch.err
    echo $?
}

end_checks() {
    [ $failures -eq 0 ] && echo "$1: all checks passed"
    exit $((failures > 0))
}
