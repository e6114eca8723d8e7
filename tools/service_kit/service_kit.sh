#!/usr/bin/env bash
# Local stand-ins for the updater's three services, all on 127.0.0.1:
# nginx answers the version check, the first-run fetch and the patch
# downloads; a small Node program answers the availability datagrams.
# See README.md beside this file.
set -euo pipefail

kit_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=nginx_launcher.sh
. "$kit_dir/nginx_launcher.sh"

usage() {
    cat >&2 << 'EOF'
usage:
  service_kit.sh start STATE_DIR [--replies DIR] [--manifest FILE] [--patches DIR]
                 [--flags N] [--availability-delay MS] [--first-run-status CODE]
                 [--patch-rate RATE] [--sign-key PEM] [--https]
                 [--http-port PORT] [--udp-port PORT]
  service_kit.sh stop STATE_DIR
  service_kit.sh flags STATE_DIR N
  service_kit.sh compile MANIFEST OUT_DIR
EOF
    exit 2
}

fail() {
    echo "service_kit: $*" >&2
    exit 1
}

# ---------------------------------------------------------------- manifest

# One line per installed version: the version id, then key=value pairs that
# become the reply body \key\value... in the order written. Lines whose first
# non-blank character is '#' are comments.
compile_manifest() {
    local manifest=$1 out_dir=$2 line id pair key value body number=0
    local -a words
    local -A seen=()
    [ -f "$manifest" ] || fail "no manifest at $manifest"
    mkdir -p "$out_dir"
    while IFS= read -r line || [ -n "$line" ]; do
        number=$((number + 1))
        read -ra words <<< "$line"
        [ ${#words[@]} -gt 0 ] || continue
        [[ ${words[0]} != \#* ]] || continue
        id=${words[0]}
        # The id becomes a file name that nginx looks up from the query string.
        [[ $id =~ ^[A-Za-z0-9_-]+$ ]] || fail "$manifest:$number: bad version id '$id'"
        [ -z "${seen[$id]:-}" ] || fail "$manifest:$number: version $id listed twice"
        seen[$id]=1
        body=""
        for pair in "${words[@]:1}"; do
            [[ $pair == *=* ]] || fail "$manifest:$number: '$pair' is not key=value"
            key=${pair%%=*}
            value=${pair#*=}
            [[ $key =~ ^[a-z]+$ ]] || fail "$manifest:$number: bad key '$key'"
            # A backslash would end the value early and start a bogus key.
            [[ $value != *\\* ]] || fail "$manifest:$number: a value may not contain a backslash"
            body+="\\$key\\$value"
        done
        printf '%s' "$body" > "$out_dir/$id.txt"
    done < "$manifest"
}

# ---------------------------------------------------------------- helpers

is_number() { [[ $1 =~ ^[0-9]+$ ]]; }

# The pid in FILE, if that process is alive and its command line mentions the
# state directory (so a recycled pid is never signalled).
live_pid() {
    local file=$1 pid
    [ -s "$file" ] || return 1
    pid=$(tr -dc '0-9' < "$file")
    [ -n "$pid" ] && [ -r "/proc/$pid/cmdline" ] || return 1
    tr '\0' ' ' < "/proc/$pid/cmdline" | grep -qF "$state_dir" || return 1
    echo "$pid"
}

# Alive and not a zombie: whoever adopted the kit's processes may reap them late.
process_running() {
    local state
    state=$(sed 's/.*) //' "/proc/$1/stat" 2> /dev/null | cut -d' ' -f1)
    [ -n "$state" ] && [ "$state" != Z ]
}

stop_pid() {
    local pid=$1 tries
    kill -TERM "$pid" 2> /dev/null || return 0
    for tries in $(seq 100); do
        process_running "$pid" || return 0
        sleep 0.02
    done
    kill -KILL "$pid" 2> /dev/null || true
}

# ---------------------------------------------------------------- patches

# The folder served under /patches/: a link to each file of the patches
# folder (so a file changed after the start is served as it is now) and,
# with --sign-key, a detached signature "<file>.sig" beside each, made now:
# the raw RSASSA-PKCS1-v1_5 SHA-256 signature, as a studio's release makes it.
# A .sig file of the patches folder itself wins over a made one.
serve_patches() {
    local served=$state_dir/www/patches file name
    rm -rf "$served"
    mkdir -p "$served"
    for file in "$patches_dir"/*; do
        [ -f "$file" ] || continue
        name=$(basename "$file")
        ln -s "$file" "$served/$name"
        if [ -n "$sign_key" ] && [[ $name != *.sig ]] && [ ! -e "$patches_dir/$name.sig" ]; then
            openssl dgst -sha256 -sign "$sign_key" -out "$served/$name.sig" "$file" \
                || fail "could not sign $name with $sign_key"
        fi
    done
}

# ---------------------------------------------------------------- nginx

write_nginx_conf() {
    local port=$1 first_run
    local prefix=$state_dir/nginx
    case $first_run_status in
        '')
            first_run='default_type text/plain; return 200 "first run noted\n";' ;;
        301 | 302 | 303 | 307 | 308)
            first_run="return $first_run_status http://127.0.0.1:$port/xtest/landed;" ;;
        *)
            first_run="return $first_run_status;" ;;
    esac
    cat > "$prefix/conf/nginx.conf" << EOF
$(nginx_user_line)
worker_processes 1;
pid "$prefix/nginx.pid";
error_log "$prefix/logs/error.log" warn;
events { worker_connections 64; }
http {
    log_format kit '\$request \$status \$body_bytes_sent';
    access_log "$prefix/logs/access.log" kit;
    client_body_temp_path "$prefix/temp/client_body";
    proxy_temp_path "$prefix/temp/proxy";
    fastcgi_temp_path "$prefix/temp/fastcgi";
    uwsgi_temp_path "$prefix/temp/uwsgi";
    scgi_temp_path "$prefix/temp/scgi";
    default_type application/octet-stream;
    server {
        listen 127.0.0.1:$port;
        root "$state_dir/www";
        location = /motd/vercheck.asp {
            types { }
            default_type text/plain;
            # The id names a file: nothing that could leave the replies folder.
            if (\$arg_versionuniqueid !~ "^[A-Za-z0-9_-]+\$") { return 404; }
            try_files /replies/\$arg_versionuniqueid.txt =404;
        }
        location = /xtest/insertdata.php { $first_run }
        location = /xtest/landed { default_type text/plain; return 200 "first run noted\n"; }
        location /patches/ {
            alias "$state_dir/www/patches/";
            limit_rate $patch_rate;
        }
        location / { return 404; }
    }
}
EOF
}

# Reply files with @HTTP_PORT@ replaced, so download URLs can point back here.
# With --https, the URLs of the kit's /patches/ name its SSL server instead.
write_replies() {
    local port=$1 file
    local replies=$state_dir/www/replies
    local edits=(-e "s/@HTTP_PORT@/$port/g")
    if [ -n "$https_port" ]; then
        edits=(-e "s|http://127.0.0.1:@HTTP_PORT@/patches/|https://127.0.0.1:$https_port/patches/|g" "${edits[@]}")
    fi
    rm -rf "$replies"
    mkdir -p "$replies"
    if [ -n "$replies_dir" ]; then
        for file in "$replies_dir"/*.txt; do
            [ -e "$file" ] || continue
            sed "${edits[@]}" "$file" > "$replies/$(basename "$file")"
        done
    fi
    if [ -n "$manifest" ]; then
        compile_manifest "$manifest" "$state_dir/manifest-replies"
        for file in "$state_dir/manifest-replies"/*.txt; do
            [ -e "$file" ] || continue
            sed "${edits[@]}" "$file" > "$replies/$(basename "$file")"
        done
    fi
}

configure_nginx() {
    write_replies "$1"
    write_nginx_conf "$1"
}

start_nginx() {
    local port
    port=$(launch_nginx "$state_dir/nginx" configure_nginx "$http_port") || fail "nginx did not start"
    echo "$port" > "$state_dir/http.port"
}

# ---------------------------------------------------------------- https

# The JDK's SSL 3.0 server of the tests, serving the patches folder under
# /patches/ (throttled as nginx is) with a certificate made for this run.
start_https() {
    local dir=$state_dir/https
    rm -rf "$dir"
    mkdir -p "$dir"
    openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -days 30 -keyout "$dir/kit.key" \
        -out "$dir/kit.crt" > "$dir/start.log" 2>&1 &&
        openssl pkcs12 -export -in "$dir/kit.crt" -inkey "$dir/kit.key" -name server -passout pass:orvantest \
            -out "$dir/kit.p12" >> "$dir/start.log" 2>&1 || fail "could not make the https certificate"
    ORVAN_SSL_RATE=${patch_rate#0} java "$kit_dir/../../tests/fixtures/ssl/SslServer.java" "$dir/ports" "$dir/access.log" "$patches_dir" \
        "kit=$dir/kit.p12" < /dev/null >> "$dir/start.log" 2>&1 &
    echo $! > "$state_dir/https.pid"
    local tries
    for tries in $(seq 800); do
        if [ -s "$dir/ports" ]; then
            https_port=$(awk '$1 == "kit" { print $2 }' "$dir/ports")
            return 0
        fi
        process_running "$(cat "$state_dir/https.pid")" || break
        sleep 0.025
    done
    cat "$dir/start.log" >&2
    fail "the https server did not start"
}

# ---------------------------------------------------------------- responder

start_responder() {
    local port_file=$state_dir/udp.port
    rm -f "$port_file"
    node "$kit_dir/availability_responder.js" --port "${udp_port:-0}" --flags "$flags" \
        --delay "$availability_delay" --flags-file "$state_dir/availability.flags" --port-file "$port_file" \
        --log "$state_dir/availability.log" \
        < /dev/null > "$state_dir/availability.out" 2>&1 &
    local pid=$!
    echo "$pid" > "$state_dir/udp.pid"
    local tries
    for tries in $(seq 400); do
        [ ! -s "$port_file" ] || return 0
        if ! process_running "$pid"; then
            cat "$state_dir/availability.out" >&2
            if [ -n "$udp_port" ]; then
                fail "UDP port $udp_port on 127.0.0.1 is busy or unusable; choose another port"
            fi
            fail "the availability responder did not start"
        fi
        sleep 0.025
    done
    fail "the availability responder did not report its port"
}

# ---------------------------------------------------------------- commands

command_start() {
    [ $# -ge 1 ] || usage
    mkdir -p "$1"
    state_dir=$(cd "$1" && pwd)
    shift
    replies_dir="" manifest="" patches_dir="" flags=0 first_run_status=""
    patch_rate=0 http_port="" udp_port="" availability_delay=0 sign_key="" https=0 https_port=""
    while [ $# -gt 0 ]; do
        if [ "$1" = --https ]; then
            https=1
            shift
            continue
        fi
        [ $# -ge 2 ] || usage
        case $1 in
            --replies) replies_dir=$(cd "$2" && pwd) || fail "no replies folder $2" ;;
            --manifest) manifest=$(realpath "$2") ;;
            --patches) patches_dir=$(cd "$2" && pwd) || fail "no patches folder $2" ;;
            --flags) flags=$2 ;;
            --availability-delay) availability_delay=$2 ;;
            --first-run-status) first_run_status=$2 ;;
            --patch-rate) patch_rate=$2 ;;
            --sign-key) sign_key=$(realpath "$2") ;;
            --http-port) http_port=$2 ;;
            --udp-port) udp_port=$2 ;;
            *) usage ;;
        esac
        shift 2
    done
    [[ $flags =~ ^(0x[0-9a-fA-F]+|[0-9]+)$ ]] || fail "--flags wants a number, not '$flags'"
    [ -z "$first_run_status" ] || [[ $first_run_status =~ ^[1-5][0-9][0-9]$ ]] || fail "--first-run-status wants an HTTP status code"
    [[ $patch_rate =~ ^[0-9]+[km]?$ ]] || fail "--patch-rate wants bytes per second (e.g. 200k)"
    is_number "$availability_delay" || fail "--availability-delay wants milliseconds"
    [ -z "$http_port" ] || is_number "$http_port" || fail "--http-port wants a number"
    [ -z "$udp_port" ] || is_number "$udp_port" || fail "--udp-port wants a number"
    [ -x "$nginx_program" ] || fail "nginx is not installed (bash scripts/install-dependencies.sh)"
    command -v node > /dev/null || fail "node is not installed (bash scripts/install-dependencies.sh)"
    if [ -n "$sign_key" ]; then
        [ -f "$sign_key" ] || fail "no signing key at $sign_key"
        command -v openssl > /dev/null || fail "openssl is not installed (bash scripts/install-dependencies.sh)"
    fi

    if live_pid "$state_dir/nginx/nginx.pid" > /dev/null || live_pid "$state_dir/udp.pid" > /dev/null ||
        live_pid "$state_dir/https.pid" > /dev/null; then
        fail "a kit is already running in $state_dir"
    fi
    if [ -z "$patches_dir" ]; then
        patches_dir=$state_dir/www/no-patches
        mkdir -p "$patches_dir"
    fi
    rm -f "$state_dir/availability.flags" "$state_dir/availability.log" "$state_dir/env"

    serve_patches
    # If anything below fails, leave nothing running.
    trap command_stop_quietly EXIT
    start_responder
    [ $https -eq 0 ] || start_https
    start_nginx
    trap - EXIT

    local http udp
    http=$(cat "$state_dir/http.port")
    udp=$(tr -dc '0-9' < "$state_dir/udp.port")
    # Shell syntax, to be sourced; a plain path comes out unquoted.
    printf 'ORVAN_KIT_HTTP_PORT=%s\nORVAN_KIT_UDP_PORT=%s\nORVAN_KIT_STATE_DIR=%q\n' \
        "$http" "$udp" "$state_dir" > "$state_dir/env.partial"
    [ -z "$https_port" ] || echo "ORVAN_KIT_HTTPS_PORT=$https_port" >> "$state_dir/env.partial"
    mv "$state_dir/env.partial" "$state_dir/env"
    echo "service kit: HTTP on 127.0.0.1:$http, availability on 127.0.0.1:$udp/udp${https_port:+, https on 127.0.0.1:$https_port}"
}

command_stop_quietly() {
    local pid
    if pid=$(live_pid "$state_dir/nginx/nginx.pid"); then stop_pid "$pid"; fi
    if pid=$(live_pid "$state_dir/udp.pid"); then stop_pid "$pid"; fi
    if pid=$(live_pid "$state_dir/https.pid"); then stop_pid "$pid"; fi
    return 0
}

command_stop() {
    [ $# -eq 1 ] || usage
    [ -d "$1" ] || fail "no state directory $1"
    state_dir=$(cd "$1" && pwd)
    command_stop_quietly
    rm -f "$state_dir/env" "$state_dir/udp.pid" "$state_dir/nginx/nginx.pid" "$state_dir/https.pid"
}

command_flags() {
    [ $# -eq 2 ] || usage
    [[ $2 =~ ^(0x[0-9a-fA-F]+|[0-9]+)$ ]] || fail "flags must be a number"
    printf '%s\n' "$2" > "$1/availability.flags.partial"
    mv "$1/availability.flags.partial" "$1/availability.flags"
}

[ $# -ge 1 ] || usage
action=$1
shift
case $action in
    start) command_start "$@" ;;
    stop) command_stop "$@" ;;
    flags) command_flags "$@" ;;
    compile) [ $# -eq 2 ] || usage; compile_manifest "$1" "$2" ;;
    *) usage ;;
esac
