#!/usr/bin/env bash
# The real program started by an ordinary user whose own files are not what they should be: a FIFO,
# then a link to /dev/zero, at every settings file, state.conf, mimeapps.list, the user's MIME
# database (its mime.cache read at the type of a file handed over), the user's font files
# (configuration, fontconfig's cache, a font), the X libraries' files and an icon theme's index (read
# at the alert's icon), each of which held the start for good or ate memory. The window appears, one
# alert names the files passed over, and the program quits.
#   startfiles.sh BUILD_DIR WORK_DIR MAJOR.MINOR
set -euo pipefail

build=$1 work=$2 version=$3
here=$(cd "$(dirname "$0")" && pwd)
main_title="Tarnwick $version"
rm -rf "$work"
mkdir -p "$work/bin"

source "$here/session.sh"
trap end_session EXIT
fail() { echo "startfiles: $*" >&2; exit 1; }

cp "$build/tarnwick" "$build/gogo" "$work/bin/"
# Handed over at start, so that the type of a file is asked for before the note is said.
sox -n -r 44100 -c 2 -b 16 "$work/bin/one.wav" trim 0 0.1
chmod 644 "$work/bin/one.wav"
start_x
ordinary_user s

# fontconfig looks for each system font folder's cache among the user's caches too.
font_cache=$(basename "$(ls /var/cache/fontconfig/*.cache-* | head -1)")
files=(config/tarnwick/gogo_location config/tarnwick/dont_close_on_add config/tarnwick/state.conf config/Tarnwick/state.conf
       config/mimeapps.list data/mime/types data/mime/packages/other.xml data/mime/mime.cache
       config/fontconfig/fonts.conf config/fontconfig/conf.d/50-mine.conf .fonts.conf ".cache/fontconfig/$font_cache"
       data/fonts/mine.ttf data/icons/hicolor/index.theme)
# Read by the X libraries; made only while the program runs, since the bus launchers connect to the
# display too (and the checks', told the server needs no cookie, are kept from ~/.Xauthority).
x_files=(.Xauthority .Xdefaults ".Xdefaults-$(uname -n)" .icons/default/index.theme)
for kind in fifo zero; do
    home="$work/$kind"
    for file in "${files[@]}"; do
        mkdir -p "$(dirname "$home/$file")"
        if [[ $kind == fifo ]]; then mkfifo "$home/$file"; else ln -s /dev/zero "$home/$file"; fi
    done
    user_home "$home"
    session='
fail() { echo "startfiles: '"$kind"': $*" >&2; exit 1; }
x_files="'"${x_files[*]}"'"
trap '\''for file in $x_files; do rm -f "$work/$file"; done; end_session'\'' EXIT
for file in $x_files; do
    mkdir -p "$(dirname "$work/$file")"
    if [[ '"$kind"' == fifo ]]; then mkfifo "$work/$file"; else ln -s /dev/zero "$work/$file"; fi
done
"'"$work"'/bin/tarnwick" "'"$work"'/bin/one.wav" >"$work/tarnwick.log" 2>&1 &
app_pid=$!
ok=0
check() { XAUTHORITY=/dev/null "'"$here"'/atspi_check.py" "$@"; }
if heard=$(check $app_pid texts "Files skipped"); then
    ok=1
    for file in state.conf mimeapps.list gogo_location types other.xml mime.cache fonts.conf 50-mine.conf .fonts.conf '"$font_cache"' mine.ttf \
                data/icons/hicolor/index.theme '"${x_files[*]}"'; do
        grep -qF "/$file (" <<<"$heard" || { echo "not named: $file in: $heard" >&2; ok=0; }
    done
    check $app_pid press "Files skipped" "push button" "OK" || ok=0
    check $app_pid answers "'"$main_title"' – Untitled *" 2 || ok=0
fi
end_app || ok=0
for file in $x_files; do
    [[ -p $work/$file || -L $work/$file ]] || fail "$file was replaced"
done
[[ $ok == 1 ]] || fail "$(tail -3 "$work/tarnwick.log")"
'
    as_user "$home" "$session" || fail "the window did not come up with every file a $kind, or the files were not named"
    for file in "${files[@]}"; do
        if [[ $kind == fifo ]]; then
            [[ -p $home/$file ]] || fail "$file was replaced"
        else
            [[ -L $home/$file ]] || fail "$file was replaced"
        fi
    done
done
echo "startfiles: the window came up and named every file, with FIFOs and with /dev/zero"
