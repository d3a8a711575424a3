# Sourced by the end-to-end scripts: a private X server, a session bus with the accessibility bus on
# it, and what every script asks of them. The script gives $work and a fail() of its own.
# Every wait is for an event; its deadline only bounds a fault, so it is generous even for a machine
# with every core busy.

xvfb_pid="" app_pid="" bus_pid="" atspi_pid="" made_user=""
session_sh=$(realpath "${BASH_SOURCE[0]}")

# Waits for the shell condition $1, looking again every tenth of a second; false once $2 seconds
# (default 120) have gone by without it.
wait_until() {
    local deadline=$((SECONDS + ${2:-120}))
    until eval "$1"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

# The process has ended (a zombie waiting for its reaper counts).
gone() {
    [[ ! -e /proc/$1 ]] || [[ $(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) == Z ]]
}

# The accessibility bus answers on the session bus, and its registry, which lists the programs a
# screen reader sees, answers on it. A program started before then may never be seen.
a11y_ready() {
    local address
    # Asked before our launcher holds its name, the bus would start another one itself.
    dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q true || return 1
    address=$(dbus-send --session --print-reply=literal --reply-timeout=5000 --dest=org.a11y.Bus /org/a11y/bus \
        org.a11y.Bus.GetAddress 2>/dev/null) || return 1
    address=${address//[[:space:]]/}
    [[ -n $address ]] || return 1
    dbus-send --bus="$address" --print-reply --reply-timeout=5000 --dest=org.a11y.atspi.Registry \
        /org/a11y/atspi/accessible/root org.freedesktop.DBus.Properties.Get \
        string:org.a11y.atspi.Accessible string:ChildCount >/dev/null 2>&1
}

# Xvfb takes a free display itself and names it only once it listens there, so no other test's server
# can be taken for ours. -noreset: a server left without clients resets, and a program connecting
# meanwhile is refused, as between one start of the program and the next.
start_x() {
    Xvfb -displayfd 3 -noreset -screen 0 1280x900x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    wait_until '[[ -s $work/display ]] || gone "$xvfb_pid"' || fail "Xvfb named no display"
    [[ -s $work/display ]] || fail "Xvfb did not start: $(tail -3 "$work/xvfb.log")"
    export DISPLAY=":$(head -n 1 "$work/display")"
    xdpyinfo >/dev/null 2>&1 || fail "Xvfb does not answer on $DISPLAY"
}

# The session bus and the accessibility bus, so that a screen reader's view of the program can be
# checked; Qt then shows its whole tree without asking the desktop's settings. Settings and the MIME
# database go to the work folder.
start_buses() {
    eval "$(dbus-launch --sh-syntax)"
    bus_pid=$DBUS_SESSION_BUS_PID
    /usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/atspi.log" 2>&1 &
    atspi_pid=$!
    wait_until a11y_ready || fail "the accessibility bus did not come up: $(tail -3 "$work/atspi.log")"
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
    export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_DATA_DIRS=/usr/share
    unset QT_QPA_PLATFORM
}

# Ends the program and the servers, each by its id, then removes the user ordinary_user made.
end_session() {
    [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null || true
    [[ -n $atspi_pid ]] && kill "$atspi_pid" 2>/dev/null || true
    [[ -n $bus_pid ]] && kill "$bus_pid" 2>/dev/null || true
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    [[ -n $made_user ]] && userdel "$made_user" 2>/dev/null || true
}

# Sets $user to an ordinary user: run as root (as CI runs), one of this run's own named after $1,
# which end_session removes (another run at the same time removes its own); otherwise whoever runs
# the script. $work and $work/bin are opened to them.
ordinary_user() {
    user=$(id -un)
    if [[ $(id -u) == 0 ]]; then
        user=tarnwick-$1$$
        useradd --system --no-create-home --shell /bin/bash "$user"
        made_user=$user
    fi
    chmod 755 "$work"
    [[ -d $work/bin ]] && chmod 755 "$work/bin"
    return 0
}

# Makes $1 the user's home: their settings and data folders, and a runtime folder of their own, as
# a login gives (a shared default in /tmp may be left over from another user of that name).
user_home() {
    mkdir -p "$1/config" "$1/data"
    mkdir -m 700 -p "$1/runtime"
    chown -R "$user:" "$1"
}

# Runs the command $2... as $user in a clean environment whose home is $1, on this session's X server
# when there is one.
run_as_user() {
    local home=$1
    shift
    local run=(env -i PATH="$PATH" HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data"
               XDG_DATA_DIRS=/usr/share XDG_RUNTIME_DIR="$home/runtime")
    [[ -n ${DISPLAY:-} ]] && run+=(DISPLAY="$DISPLAY")
    if [[ -n $made_user ]]; then runuser -u "$user" -- "${run[@]}" "$@"; else "${run[@]}" "$@"; fi
}

# Runs the shell text $2 as $user with home $1 (see user_home), on this session's X server, with a
# session bus and an accessibility bus of the user's own. The text has this file's functions, a
# fail() naming the script, and $work set to the home; the program it starts in $app_pid and the
# buses are ended after it. Its status is the text's.
as_user() {
    local prelude='set -euo pipefail
work=$1 script=$3
source "$2"
fail() { echo "$script: $*" >&2; exit 1; }
trap end_session EXIT
start_buses
'
    run_as_user "$1" bash -c "$prelude$2" as_user "$1" "$session_sh" "$(basename "$0" .sh)"
}

# Ends the program in $app_pid by its id and waits for it; the status is the program's.
end_app() {
    local pid=$app_pid
    app_pid=""
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid"
}

# The id of the program's visible window titled exactly $1; empty when there is none.
shown() { xdotool search --all --onlyvisible --pid "$app_pid" --name "^$1\$" 2>/dev/null | head -1 || true; }
