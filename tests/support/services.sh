#!/usr/bin/env bash
# Starts or stops one service that labelled tests need, each private to the build directory:
#   services.sh start|stop x11|atspi|pulse|sway|mutter|kwin <dir> [option...]
# Option of kwin: permission-checks (KWin offers its restricted protocols only to programs whose
# desktop entry in <dir>/kwin-run/share/applications asks for them; without it, to every client).
# Options of pulse: rate=<Hz> (the fifo source's rate, 16000 by default) and no-null-sink (without
# it, the null sink's monitor would become the default source once the fifo source is unloaded).
# start leaves <dir>/<service>.env (NAME=VALUE lines the test main exports; an empty value unsets
# the variable), <dir>/<service>.pids and the service's output in <dir>/<service>.log.
# stop ends what start left running and is safe to call any number of times.
#
# sway refuses to run as root, so it runs as nobody with a runtime folder nobody owns. The tests
# and their clients stay root, with a runtime folder of root's own: root reaches nobody's sockets
# (the folder's mode does not stop it) and sway checks no client's user, so sway.env gives the
# sockets by absolute path. Its XWayland
# admits only nobody's X clients until told otherwise: sway's first command admits root.
set -euo pipefail

usage() {
    echo "usage: $0 start|stop x11|atspi|pulse|sway|mutter|kwin <dir> [option...]" >&2
    exit 2
}

[ $# -ge 3 ] || usage
action=$1
service=$2
mkdir -p "$3"
dir=$(cd "$3" && pwd)
shift 3
case "$service" in x11 | atspi | pulse | sway | mutter | kwin) ;; *) usage ;; esac
pulse_rate=16000
pulse_null_sink=1
kwin_permission_checks=0
for option in "$@"; do
    case "$service:$option" in
    pulse:rate=[0-9]*) pulse_rate=${option#rate=} ;;
    pulse:no-null-sink) pulse_null_sink=0 ;;
    kwin:permission-checks) kwin_permission_checks=1 ;;
    *) usage ;;
    esac
done

log="$dir/$service.log"
envfile="$dir/$service.env"
pidfile="$dir/$service.pids"
# Every process a service starts inherits this marker, so stop also finds what they spawned.
marker="PARLENDO_TEST_SERVICE=$dir/$service"
start_timeout=20

fail() {
    echo "services: $service: $*" >&2
    if [ -s "$log" ]; then
        echo "services: last lines of $log:" >&2
        tail -n 20 "$log" >&2
    fi
    stop_service
    exit 1
}

# Unix socket paths are limited to 107 bytes.
check_socket_path() {
    [ ${#1} -lt 100 ] || fail "socket path '$1' is too long; use a shorter build directory"
}

start_time() {
    # Field 22 of /proc/<pid>/stat; the command name before it may contain spaces.
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    set -- $stat
    echo "${20}"
}

# Runs a command detached in its own session, with no terminal and its output in the log, and
# records its pid with its start time so a later stop never hits a recycled pid.
spawn() {
    env "$marker" setsid "$@" </dev/null >>"$log" 2>&1 &
    local pid=$!
    echo "$pid $(start_time "$pid" || echo 0)" >>"$pidfile"
    spawned=$pid
}

# Starts a session bus of its own with its socket in <folder>; its address goes to
# session_bus_address and its pid to session_bus.
start_session_bus() {
    local addrfile="$1/address"
    exec 3>"$addrfile"
    spawn dbus-daemon --session --nofork --nopidfile --address="unix:dir=$1" --print-address=3
    exec 3>&-
    session_bus=$spawned
    wait_until "$session_bus" "dbus-daemon" grep -q '^unix:' "$addrfile"
    session_bus_address=$(head -n1 "$addrfile")
}

is_alive() {
    kill -0 "$1" 2>/dev/null && [ "$(cat "/proc/$1/stat" 2>/dev/null | sed 's/.*) \([A-Z]\).*/\1/')" != Z ]
}

# Polls until the command succeeds; fails when the watched process dies or time runs out.
wait_until() {
    local pid=$1 what=$2
    shift 2
    local deadline=$((SECONDS + start_timeout))
    until "$@" >/dev/null 2>&1; do
        is_alive "$pid" || fail "$what: the process exited during start-up"
        [ $SECONDS -lt $deadline ] || fail "$what: not ready after ${start_timeout}s"
        sleep 0.05
    done
}

marked_pids() {
    grep -lzxF "$marker" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3 | grep -vx "$$" || true
}

signal_all() {
    local sig=$1 pid
    shift
    for pid in "$@"; do kill "-$sig" "$pid" 2>/dev/null || true; done
}

wait_gone() {
    local deadline=$((SECONDS + 5)) pid
    for pid in "$@"; do
        while is_alive "$pid" && [ $SECONDS -lt $deadline ]; do sleep 0.05; done
    done
}

stop_service() {
    rm -f "$envfile"
    local recorded=() pid started
    if [ -f "$pidfile" ]; then
        while read -r pid started; do
            # A pid whose start time changed belongs to someone else now.
            [ "$(start_time "$pid" || true)" = "$started" ] && recorded=("$pid" "${recorded[@]}")
        done <"$pidfile"
    fi
    # The recorded processes in reverse start order first, so each can close what it opened.
    for pid in "${recorded[@]}"; do
        signal_all TERM "$pid"
        wait_gone "$pid"
    done
    local left
    left=$(marked_pids)
    if [ -n "$left" ]; then
        signal_all TERM $left
        wait_gone $left
        left=$(marked_pids)
        [ -z "$left" ] || { signal_all KILL $left; wait_gone $left; }
    fi
    rm -f "$pidfile"
    cleanup_$service
}

write_env() {
    printf '%s\n' "$@" >"$envfile.tmp"
    mv "$envfile.tmp" "$envfile"
}

# --- x11: Xvfb on the first free display ---------------------------------------------------------

# The pid in a display's lock file; empty without one.
display_lock_owner() {
    tr -d ' \n' <"/tmp/.X${1#:}-lock" 2>/dev/null || true
}

# Whether Xvfb, started on display $2, came up (true) or left because another server holds it.
# Answering on the display is not enough: a server of a set starting beside this one may have
# taken it first, while ours is still on its way out; the lock names the one that holds it.
xvfb_came_up() {
    local pid=$1 display=$2 deadline=$((SECONDS + start_timeout))
    until [ "$(display_lock_owner "$display")" = "$pid" ] &&
        env -u XAUTHORITY xdpyinfo -display "$display" >/dev/null 2>&1; do
        is_alive "$pid" || return 1
        [ $SECONDS -lt $deadline ] || fail "Xvfb on $display: not ready after ${start_timeout}s"
        sleep 0.05
    done
}

# An explicit display and no -displayfd, so that Xvfb takes the display's lock file: without one,
# a compositor's XWayland, which finds a free display by the lock files, takes the same number and
# unlinks our socket.
start_x11() {
    local n display=
    for n in $(seq 10 99); do
        [ -e "/tmp/.X$n-lock" ] && continue
        spawn Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp
        if xvfb_came_up "$spawned" ":$n"; then
            display=":$n"
            break
        fi
    done
    [ -n "$display" ] || fail "Xvfb: no free display"
    echo "${display#:}" >"$dir/x11.display"
    # No -auth: the server is reachable only through its socket, so clients need no cookie.
    write_env "DISPLAY=$display" "XAUTHORITY=" "QT_QPA_PLATFORM=xcb" "WAYLAND_DISPLAY="
}

cleanup_x11() {
    rm -f "$dir/x11.display"
}

# --- atspi: a private D-Bus session with the accessibility bus, accessibility switched on --------

a11y_call() {
    local address=$1
    shift
    DBUS_SESSION_BUS_ADDRESS=$address gdbus call --session --timeout 5 \
        --dest org.a11y.Bus --object-path /org/a11y/bus "$@"
}

# Asks the bus daemon rather than org.a11y.Bus itself, which would start a second launcher.
launcher_ready() {
    DBUS_SESSION_BUS_ADDRESS=$1 gdbus call --session --timeout 5 --dest org.freedesktop.DBus \
        --object-path /org/freedesktop/DBus --method org.freedesktop.DBus.NameHasOwner org.a11y.Bus |
        grep -q true
}

a11y_enabled() {
    a11y_call "$1" --method org.freedesktop.DBus.Properties.Get org.a11y.Status IsEnabled |
        grep -q true
}

start_atspi() {
    local run="$dir/atspi-run"
    rm -rf "$run"
    mkdir -m 700 "$run" "$run/xdg"
    check_socket_path "$run/dbus-XXXXXXXXXX"
    check_socket_path "$run/xdg/at-spi/bus_0"
    # Whatever the session bus starts, the launcher below included, gets its own runtime folder
    # for sockets, and the memory settings back end keeps the accessibility switch out of the
    # user's settings.
    local -x XDG_RUNTIME_DIR="$run/xdg" GSETTINGS_BACKEND=memory
    unset DISPLAY WAYLAND_DISPLAY
    start_session_bus "$run"
    local address=$session_bus_address

    spawn env DBUS_SESSION_BUS_ADDRESS="$address" /usr/libexec/at-spi-bus-launcher --launch-immediately
    local launcher=$spawned
    wait_until "$launcher" "at-spi-bus-launcher" launcher_ready "$address"
    a11y_call "$address" --method org.a11y.Bus.GetAddress >>"$log" 2>&1 ||
        fail "the accessibility bus has no address"
    a11y_call "$address" --method org.freedesktop.DBus.Properties.Set \
        org.a11y.Status IsEnabled '<true>' >>"$log" 2>&1 || fail "could not switch accessibility on"
    wait_until "$launcher" "accessibility switch" a11y_enabled "$address"
    write_env "DBUS_SESSION_BUS_ADDRESS=$address" "AT_SPI_BUS_ADDRESS=" "NO_AT_BRIDGE=" \
        "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1" "GSETTINGS_BACKEND=memory"
}

cleanup_atspi() {
    rm -rf "$dir/atspi-run"
}

# --- pulse: PulseAudio with a source fed from a fifo ----------------------------------------------

start_pulse() {
    local runtime="$dir/pulse-runtime"
    rm -rf "$runtime"
    mkdir -m 700 "$runtime"
    local socket="$runtime/pulse/native" fifo="$dir/filemic.fifo"
    check_socket_path "$socket"
    # The pipe source makes the fifo itself and refuses one that exists.
    rm -f "$fifo"
    # -n skips the user's default.pa; HOME points at the private folder so the server neither
    # reads nor writes the user's configuration and cookie, and the absent session bus keeps it
    # off the user's desktop session (and from starting one of its own).
    local null_sink=()
    [ "$pulse_null_sink" = 1 ] && null_sink=(-L module-null-sink)
    spawn env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$runtime" HOME="$runtime" \
        XDG_CONFIG_HOME="$runtime/config" DBUS_SESSION_BUS_ADDRESS="unix:path=$runtime/no-session-bus" \
        pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
        --disallow-exit --log-target=stderr \
        -L "module-native-protocol-unix socket=$socket auth-anonymous=1 auth-cookie-enabled=0" \
        "${null_sink[@]}"
    local server=$spawned
    # The server asks for no cookie; a client still reads or makes one, so keep it here.
    local -x PULSE_SERVER="unix:$socket" PULSE_COOKIE="$runtime/cookie"
    wait_until "$server" "pulseaudio" pactl info
    pactl load-module module-pipe-source source_name=filemic "file=$fifo" \
        format=s16le "rate=$pulse_rate" channels=1 >>"$log" 2>&1 || fail "could not load the fifo source"
    pactl set-default-source filemic >>"$log" 2>&1 || fail "could not make filemic the default source"
    write_env "PULSE_SERVER=unix:$socket" "PULSE_COOKIE=$runtime/cookie" \
        "PARLENDO_TEST_MIC_FIFO=$fifo" "PARLENDO_TEST_MIC_RATE=$pulse_rate"
}

cleanup_pulse() {
    rm -rf "$dir/pulse-runtime" "$dir/filemic.fifo"
}

# --- sway: headless sway (wlroots) with XWayland, run as nobody ------------------------------------

sway_user=65534

start_sway() {
    # nobody must reach its folder: the build directory may sit below one only root can enter (a
    # clone in a mktemp folder), so the folder lives in /tmp and the service's folder links to it.
    cleanup_sway
    local run
    run=$(mktemp -d /tmp/parlendo-sway.XXXXXX)
    chmod 755 "$run"
    ln -s "$run" "$dir/sway-run"
    # XWayland, run as nobody, may not make this shared folder itself with the mode others need.
    [ -d /tmp/.X11-unix ] || mkdir -m 1777 /tmp/.X11-unix
    mkdir -m 700 "$run/xdg" "$run/home"
    chown "$sway_user:$sway_user" "$run/xdg" "$run/home"
    check_socket_path "$run/xdg/wayland-1.lock"
    check_socket_path "$run/xdg/sway-ipc.$sway_user.4194304.sock"
    # sway sets WAYLAND_DISPLAY, SWAYSOCK and XWayland's DISPLAY only for what it starts itself:
    # its first command hands them over. XWayland admits only its own user's clients unless told:
    # asking it (which also starts it) to admit root is that command's first step.
    local found="$run/xdg/addresses"
    cat >"$run/announce.sh" <<'ANNOUNCE'
xhost +si:localuser:root || exit 1
printf '%s\n' "WAYLAND_DISPLAY=$WAYLAND_DISPLAY" "SWAYSOCK=$SWAYSOCK" "DISPLAY=$DISPLAY" >"$1.tmp"
mv "$1.tmp" "$1"
ANNOUNCE
    printf '%s\n' "output HEADLESS-1 resolution 1280x800" "xwayland enable" \
        "exec sh $run/announce.sh $found" >"$run/config"
    spawn setpriv --reuid="$sway_user" --regid="$sway_user" --clear-groups \
        env -u DISPLAY -u WAYLAND_DISPLAY -u SWAYSOCK -u DBUS_SESSION_BUS_ADDRESS HOME="$run/home" \
        XDG_RUNTIME_DIR="$run/xdg" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
        sway --config "$run/config"
    local sway=$spawned
    wait_until "$sway" "sway and XWayland" test -s "$found"
    local wayland swaysock display
    wayland=$(sed -n 's/^WAYLAND_DISPLAY=//p' "$found")
    swaysock=$(sed -n 's/^SWAYSOCK=//p' "$found")
    display=$(sed -n 's/^DISPLAY=//p' "$found")
    [ -n "$wayland" ] && [ -n "$display" ] || fail "sway named no Wayland or X display"
    wait_until "$sway" "XWayland on $display" env -u XAUTHORITY xdpyinfo -display "$display"
    # The clients' runtime folder is root's own: programs that check its owner (Firefox) refuse
    # nobody's, and every socket of sway's is given by its full path.
    mkdir -m 700 "$run/clients"
    write_env "WAYLAND_DISPLAY=$run/xdg/$wayland" "SWAYSOCK=$swaysock" "DISPLAY=$display" "XAUTHORITY=" \
        "XDG_RUNTIME_DIR=$run/clients"
}

cleanup_sway() {
    if [ -L "$dir/sway-run" ]; then
        rm -rf "$(readlink "$dir/sway-run")"
    fi
    rm -rf "$dir/sway-run"
}

# --- mutter: headless GNOME compositor with XWayland, its own session bus and accessibility -----

mutter_x11_display() {
    grep -oE 'Using public X11 display :[0-9]+' "$log" | tail -n1 | grep -oE ':[0-9]+$'
}

start_mutter() {
    local run="$dir/mutter-run"
    rm -rf "$run"
    mkdir -m 700 "$run" "$run/xdg"
    check_socket_path "$run/xdg/wayland-parlendo.lock"
    check_socket_path "$run/xdg/at-spi/bus_0"
    # GNOME's services started on the bus read settings from memory and files from no virtual file
    # system, so nothing of the user's is touched or started.
    local -x XDG_RUNTIME_DIR="$run/xdg" GSETTINGS_BACKEND=memory GIO_USE_VFS=local XDG_CURRENT_DESKTOP=GNOME \
        XDG_SESSION_TYPE=wayland
    unset DISPLAY WAYLAND_DISPLAY XAUTHORITY AT_SPI_BUS_ADDRESS NO_AT_BRIDGE
    start_session_bus "$run"
    local -x DBUS_SESSION_BUS_ADDRESS=$session_bus_address

    spawn /usr/libexec/at-spi-bus-launcher --launch-immediately
    local launcher=$spawned
    wait_until "$launcher" "at-spi-bus-launcher" launcher_ready "$DBUS_SESSION_BUS_ADDRESS"
    a11y_call "$DBUS_SESSION_BUS_ADDRESS" --method org.freedesktop.DBus.Properties.Set \
        org.a11y.Status IsEnabled '<true>' >>"$log" 2>&1 || fail "could not switch accessibility on"

    spawn mutter --headless --wayland --virtual-monitor 1280x800 --wayland-display wayland-parlendo
    local compositor=$spawned
    wait_until "$compositor" "XWayland of mutter" mutter_x11_display
    local display xauthority
    display=$(mutter_x11_display)
    xauthority=$(ls "$run/xdg"/.mutter-Xwaylandauth.* 2>/dev/null | head -n1)
    [ -n "$xauthority" ] || fail "mutter left no XWayland cookie"
    wait_until "$compositor" "XWayland on $display" env DISPLAY="$display" XAUTHORITY="$xauthority" xdpyinfo

    # The portal and its GNOME back end start on demand, with the bus's activation environment.
    gdbus call --session --timeout 5 --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.UpdateActivationEnvironment \
        "{'WAYLAND_DISPLAY': 'wayland-parlendo', 'DISPLAY': '$display', 'XAUTHORITY': '$xauthority',
          'XDG_RUNTIME_DIR': '$XDG_RUNTIME_DIR', 'XDG_CURRENT_DESKTOP': 'GNOME', 'XDG_SESSION_TYPE': 'wayland',
          'GSETTINGS_BACKEND': 'memory', 'GIO_USE_VFS': 'local', 'GTK_A11Y': 'atspi'}" >>"$log" 2>&1 ||
        fail "could not set the bus's activation environment"

    spawn /usr/bin/python3 "$(dirname "$0")/../fixtures/mutter_seat_keyboard.py"
    local keyboard=$spawned
    wait_until "$keyboard" "the seat's keyboard" grep -q '^keyboard ready$' "$log"
    write_env "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS" "AT_SPI_BUS_ADDRESS=" "NO_AT_BRIDGE=" \
        "XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR" "WAYLAND_DISPLAY=wayland-parlendo" "DISPLAY=$display" \
        "XAUTHORITY=$xauthority" "QT_QPA_PLATFORM=xcb" "XDG_CURRENT_DESKTOP=GNOME" "XDG_SESSION_TYPE=wayland" \
        "GSETTINGS_BACKEND=memory" "GIO_USE_VFS=local" "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"
}

cleanup_mutter() {
    rm -rf "$dir/mutter-run"
}

# --- kwin: headless KWin (Plasma) with XWayland and its own session bus ----------------------------

start_kwin() {
    local run="$dir/kwin-run"
    rm -rf "$run"
    mkdir -m 700 "$run" "$run/xdg"
    mkdir -p "$run/home" "$run/share/applications"
    check_socket_path "$run/xdg/wayland-parlendo.lock"
    # The packaged binary carries a file capability that a container refuses to execute.
    cp /usr/bin/kwin_wayland "$run/kwin_wayland"
    local -x XDG_RUNTIME_DIR="$run/xdg" HOME="$run/home" XDG_CONFIG_HOME="$run/home/config" \
        XDG_CACHE_HOME="$run/home/cache" XDG_DATA_DIRS="$run/share:/usr/share"
    unset DISPLAY WAYLAND_DISPLAY XAUTHORITY KWIN_WAYLAND_NO_PERMISSION_CHECKS
    [ "$kwin_permission_checks" = 1 ] || local -x KWIN_WAYLAND_NO_PERMISSION_CHECKS=1
    start_session_bus "$run"
    local -x DBUS_SESSION_BUS_ADDRESS=$session_bus_address

    # KWin names its XWayland display only to the programs it starts once XWayland is up.
    local found="$run/xdg/addresses"
    printf '%s\n' 'printf "%s\n" "DISPLAY=$DISPLAY" "XAUTHORITY=$XAUTHORITY" >"$1.tmp" && mv "$1.tmp" "$1"' \
        >"$run/announce.sh"
    spawn "$run/kwin_wayland" --virtual --xwayland --socket wayland-parlendo --width 1280 --height 800 \
        --no-lockscreen "sh $run/announce.sh $found"
    local kwin=$spawned
    wait_until "$kwin" "KWin and XWayland" test -s "$found"
    local display xauthority
    display=$(sed -n 's/^DISPLAY=//p' "$found")
    xauthority=$(sed -n 's/^XAUTHORITY=//p' "$found")
    [ -n "$display" ] || fail "KWin named no X display"
    wait_until "$kwin" "XWayland on $display" env DISPLAY="$display" XAUTHORITY="$xauthority" xdpyinfo
    local checked=()
    [ "$kwin_permission_checks" = 1 ] && checked=("PARLENDO_TEST_KWIN_APPLICATIONS=$run/share/applications")
    write_env "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS" "XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR" \
        "WAYLAND_DISPLAY=wayland-parlendo" "DISPLAY=$display" "XAUTHORITY=$xauthority" "${checked[@]}"
}

cleanup_kwin() {
    rm -rf "$dir/kwin-run"
}

# --------------------------------------------------------------------------------------------------

case "$action" in
start)
    stop_service  # whatever an interrupted run left behind
    : >"$log"
    start_$service
    echo "services: $service started: $(cat "$envfile" | tr '\n' ' ')"
    ;;
stop)
    stop_service
    echo "services: $service stopped"
    ;;
*) usage ;;
esac
