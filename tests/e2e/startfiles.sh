#!/usr/bin/env bash
# The real program started by an ordinary user whose own files are not what they should be: a FIFO,
# then a link to /dev/zero, at every settings file, state.conf, mimeapps.list and the user's MIME
# database. The window appears, one alert names the files passed over, and the program quits.
#   startfiles.sh BUILD_DIR WORK_DIR MAJOR.MINOR
set -euo pipefail

build=$1 work=$2 version=$3
here=$(cd "$(dirname "$0")" && pwd)
main_title="Tarnwick $version"
rm -rf "$work"
mkdir -p "$work/bin"

source "$here/session.sh"
made_user=""
cleanup() {
    [[ -n $made_user ]] && userdel "$made_user" 2>/dev/null || true
    end_session
}
trap cleanup EXIT
fail() { echo "startfiles: $*" >&2; exit 1; }

cp "$build/tarnwick" "$build/gogo" "$work/bin/"
start_x

user=$(id -un)
if [[ $(id -u) == 0 ]]; then
    # A user of this run's own: another run at the same time removes its own when it ends.
    user=tarnwick-s$$
    useradd --system --no-create-home --shell /bin/bash "$user"
    made_user=$user
fi
chmod 755 "$work" "$work/bin"

files=(config/tarnwick/gogo_location config/tarnwick/dont_close_on_add config/tarnwick/state.conf config/Tarnwick/state.conf
       config/mimeapps.list data/mime/types data/mime/packages/other.xml)
for kind in fifo zero; do
    home="$work/$kind"
    for file in "${files[@]}"; do
        mkdir -p "$(dirname "$home/$file")"
        if [[ $kind == fifo ]]; then mkfifo "$home/$file"; else ln -s /dev/zero "$home/$file"; fi
    done
    # A runtime folder of the user's own, as a login gives; a shared default in /tmp may be left
    # over from another user of that name.
    mkdir -m 700 "$home/runtime"
    chown -R "$user:" "$home"
    session='
set -euo pipefail
fail() { echo "startfiles: '"$kind"': $*" >&2; exit 1; }
work="'"$home"'"
source "'"$here"'/session.sh"
eval "$(dbus-launch --sh-syntax)"
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
spi=$!
wait_until a11y_ready || fail "the accessibility bus did not come up"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
"'"$work"'/bin/tarnwick" >"$work/tarnwick.log" 2>&1 &
app=$!
ok=0
if heard=$("'"$here"'/atspi_check.py" $app texts "Files skipped"); then
    ok=1
    for file in state.conf mimeapps.list gogo_location types other.xml; do
        grep -q "/$file (" <<<"$heard" || { echo "not named: $file in: $heard" >&2; ok=0; }
    done
    "'"$here"'/atspi_check.py" $app press "Files skipped" "push button" "OK" || ok=0
    "'"$here"'/atspi_check.py" $app answers "'"$main_title"'" 2 || ok=0
fi
kill -TERM $app
wait $app || ok=0
kill $spi $DBUS_SESSION_BUS_PID 2>/dev/null || true
[[ $ok == 1 ]] || fail "$(tail -3 "$work/tarnwick.log")"
'
    runuser -u "$user" -- env -i PATH="$PATH" DISPLAY="$DISPLAY" HOME="$home" XDG_CONFIG_HOME="$home/config" \
        XDG_DATA_HOME="$home/data" XDG_DATA_DIRS=/usr/share XDG_RUNTIME_DIR="$home/runtime" bash -c "$session" ||
        fail "the window did not come up with every file a $kind, or the files were not named"
    for file in "${files[@]}"; do
        if [[ $kind == fifo ]]; then
            [[ -p $home/$file ]] || fail "$file was replaced"
        else
            [[ -L $home/$file ]] || fail "$file was replaced"
        fi
    done
done
echo "startfiles: the window came up and named every file, with FIFOs and with /dev/zero"
