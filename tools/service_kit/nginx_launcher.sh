# Starting and stopping nginx on a free loopback port; sourced by the service
# kit and by the tests' servers (tests/fixtures/with_servers.sh).
#
#   launch_nginx PREFIX CONFIGURE [PORT]
#       Calls CONFIGURE with a port to write PREFIX/conf/nginx.conf for it
#       (pid file PREFIX/nginx.pid, error log PREFIX/logs/error.log), then
#       starts nginx in the background. Without PORT, free ports are tried
#       until one is ours. Prints the port; status 1 (and the logs on stderr)
#       when nginx did not start.
#   stop_nginx PREFIX
#       Stops the nginx that launch_nginx started there, if it still runs.

# Debian keeps nginx in /usr/sbin, which is not on every user's PATH.
nginx_program=$(command -v nginx || echo /usr/sbin/nginx)

# Something accepts connections on the TCP port.
tcp_port_busy() { (exec 3<> "/dev/tcp/127.0.0.1/$1") 2> /dev/null; }

# Below the kernel's ephemeral range (32768 and up), so that no outgoing
# connection of this machine holds the port.
random_tcp_port() { echo $((20000 + RANDOM % 9000)); }

# When run by root the workers stay root, so that they can read the caller's
# private temporary folders; the line to put in nginx.conf for that.
nginx_user_line() { [ "$(id -u)" -ne 0 ] || echo "user root;"; }

launch_nginx() {
    local prefix=$1 configure=$2 fixed_port=${3:-} port attempt tries
    mkdir -p "$prefix/conf" "$prefix/logs" "$prefix/temp"
    : > "$prefix/logs/start.log"
    for attempt in $(seq 20); do
        if [ -n "$fixed_port" ]; then
            port=$fixed_port
            if tcp_port_busy "$port"; then
                echo "TCP port $port on 127.0.0.1 is busy; stop what holds it or choose another port" >&2
                return 1
            fi
        else
            port=$(random_tcp_port)
            if tcp_port_busy "$port"; then continue; fi
        fi
        "$configure" "$port" || return 1
        : > "$prefix/logs/error.log"
        rm -f "$prefix/nginx.pid"
        # nginx binds before it forks into the background, so a zero status
        # means the port is ours and already accepting connections.
        if "$nginx_program" -p "$prefix" -c "$prefix/conf/nginx.conf" -e "$prefix/logs/error.log" \
            < /dev/null >> "$prefix/logs/start.log" 2>&1; then
            for tries in $(seq 200); do
                if [ -s "$prefix/nginx.pid" ]; then
                    echo "$port"
                    return 0
                fi
                sleep 0.025
            done
            echo "nginx started but wrote no pid file (see $prefix/logs/error.log)" >&2
            return 1
        fi
        if [ -n "$fixed_port" ] || ! grep -q "Address already in use" "$prefix/logs/error.log" "$prefix/logs/start.log" 2> /dev/null; then
            cat "$prefix/logs/start.log" "$prefix/logs/error.log" >&2 2> /dev/null
            echo "nginx did not start on port $port (see $prefix/logs/error.log)" >&2
            return 1
        fi
        : > "$prefix/logs/start.log"
    done
    echo "found no free TCP port for nginx" >&2
    return 1
}

stop_nginx() {
    local prefix=$1 pid tries
    [ -s "$prefix/nginx.pid" ] || return 0
    pid=$(tr -dc '0-9' < "$prefix/nginx.pid")
    # Only our nginx: its command line names the prefix (a pid may be reused).
    [ -n "$pid" ] && [ -r "/proc/$pid/cmdline" ] || return 0
    tr '\0' ' ' < "/proc/$pid/cmdline" | grep -qF "$prefix" || return 0
    kill -TERM "$pid" 2> /dev/null || return 0
    for tries in $(seq 100); do
        kill -0 "$pid" 2> /dev/null || return 0
        sleep 0.02
    done
    kill -KILL "$pid" 2> /dev/null
    return 0
}
