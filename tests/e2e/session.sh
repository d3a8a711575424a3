# Sourced by the end-to-end scripts: a private X server, a session bus with the accessibility bus on
# it, and what every script asks of them. The script gives $work and a fail() of its own.

xvfb_pid="" app_pid="" bus_pid="" atspi_pid=""

# Xvfb takes a free display itself and names it only once it listens there, so no other test's server
# can be taken for ours. -noreset: a server left without clients resets, and a program connecting
# meanwhile is refused, as between one start of the program and the next.
start_x() {
    Xvfb -displayfd 3 -noreset -screen 0 1280x900x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    until [[ -s $work/display ]]; do
        kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(tail -3 "$work/xvfb.log")"
        sleep 0.1
    done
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
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
    export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_DATA_DIRS=/usr/share
    unset QT_QPA_PLATFORM
}

# Ends the program and the servers, each by its id.
end_session() {
    [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null || true
    [[ -n $atspi_pid ]] && kill "$atspi_pid" 2>/dev/null || true
    [[ -n $bus_pid ]] && kill "$bus_pid" 2>/dev/null || true
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
}

# The id of the program's visible window titled exactly $1; empty when there is none.
shown() { xdotool search --all --onlyvisible --pid "$app_pid" --name "^$1\$" 2>/dev/null | head -1 || true; }
