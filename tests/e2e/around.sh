#!/usr/bin/env bash
# End to end, around a run, as an ordinary user under a window manager (openbox), read and driven
# over AT-SPI:
#   around.sh BUILD_DIR MAKE_WAV WORK_DIR MAJOR.MINOR
# The encoding options kept by "Keep these options" come back at the next start; a missing output
# folder is made when the run starts; a variable quality chosen after a constant bit rate leaves
# "Lowest bit rate" at Default; a read-only output folder stops the run before it starts with one alert;
# an MP3 that would be its own output is named before the run and skipped, never offered to be replaced;
# after Delete in the list the next entry is selected, so that a second Delete removes it, and after
# "Skip file" by the keyboard the focus is not left on Skip; with "delete" on, compressed sources
# stay, and the summary says so once with their files beneath in list order; Add folder over earlier
# MP3s beside their sound files adds only the sound files and says how many it left out;
# the close box during a run asks what becomes of the run, and "Quit when the run ends" asks about
# the unsaved list at once, so that the program quits unattended when the run ends; where nothing
# can open the readme, an alert names it. Run as root, it makes a user of its own and runs as that
# user. Every process it starts it ends by its id.
set -euo pipefail

build=$1 make_wav=$2 work=$3 version=$4
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "around: $*" >&2; exit 1; }
source "$here/session.sh"
trap end_session EXIT

if [[ $(id -u) == 0 ]]; then
    rm -rf "$work"
    mkdir -p "$work/bin"
    command -v sox >/dev/null || fail "sox is needed to make compressed sources"
    cp "$build/tarnwick" "$build/gogo" "$build/readme" "$here/../data/encoders/standin.sh" "$work/bin/"
    [[ -e $build/gogo-taglib.so ]] && cp "$build/gogo-taglib.so" "$work/bin/"
    "$make_wav" "$work/one.wav" 2
    ordinary_user a
    user_home "$work"
    run_as_user "$work" bash "$0" "$@"
    exit
fi

mkdir -p "$work"/{config,data}
mkdir -m 700 -p "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime
title="Tarnwick $version"
start_x
openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
wait_until 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' \
    || fail "openbox did not start: $(tail -3 "$work/openbox.log")"
start_buses
kept=$XDG_CONFIG_HOME/tarnwick
mkdir -p "$kept"
# A kept text is stored with its NUL, a flag as one byte.
keep_text() { printf '%s\0' "$2" >"$kept/$1"; }
keep_flag() { printf '\001' >"$kept/$1"; }

at() { "$here/atspi_check.py" "$app_pid" "$@"; }
# Starts the program on the given files (an untitled, unsaved list), with `env` settings before it.
start() {
    (cd "$work" && exec env "$@") >>"$work/tarnwick.log" 2>&1 &
    app_pid=$!
    wait_until '[[ -n $(shown "$title.*") ]] || gone "$app_pid"' || fail "the program did not come up"
    gone "$app_pid" && fail "the program ended at once: $(tail -3 "$work/tarnwick.log")"
    at texts "$title" >/dev/null || fail "the program is not on the accessibility bus"
}
# Exit, and "Discard" for the unsaved list; the program ends.
quit() {
    at press "$title" "push button" "Exit"
    at press "Unsaved changes" "push button" "Discard"
    wait_until 'gone "$app_pid"' || fail "the program did not quit"
    wait "$app_pid" || fail "the program exited with an error"
    app_pid=""
}

# --- Kept options come back at the next start; the missing output folder is made as the run starts.
keep_flag keep_options
keep_text quality V2
keep_text output_dir "$work/out/new/mp3"
start "$work/bin/tarnwick" "$work/one.wav"
at press "$title" "page tab" "Gogo options"
[[ $(at show-check "$title" "Keep these options") == on ]] || fail "\"Keep these options\" was not kept"
options=$(at texts "$title")
grep -q "^Variable, V2" <<<"$options" || fail "the kept quality was not shown: $options"
at press "$title" "push button" "Encode!"
at texts "Encoding finished" >/dev/null || fail "the run into a missing folder gave no summary"
# The kept output directory is where the MP3 went, in a folder made for it.
[[ -s $work/out/new/mp3/one.mp3 ]] || fail "the missing output folder was not made, or no MP3 went there"
at press "Encoding finished" "push button" "OK"
quit

# --- A variable quality chosen after a constant bit rate starts with no floor: "Lowest bit rate"
# reads Default. Each menu is opened and gone through with the keyboard.
windows() { xdotool search --all --onlyvisible --pid "$app_pid" --class . 2>/dev/null | wc -l; }
# Opens the menu of the button named $1 and marks the item $2 steps down in it.
choose() {
    local before
    at focus "$title" "push button" "$1"
    before=$(windows)
    xdotool key --clearmodifiers space
    wait_until '(($(windows) > before))' || fail "the menu of \"$1\" did not open"
    xdotool key --clearmodifiers --repeat "$2" Down && xdotool key --clearmodifiers Return
    wait_until '(($(windows) == before))' || fail "the menu of \"$1\" did not close"
}
rm -f "$kept/keep_options"
start "$work/bin/tarnwick" "$work/one.wav"
at press "$title" "page tab" "Gogo options"
choose "Bit rate:" 12
[[ $(at describe "$title" "push button" "Bit rate:") == "192 kbps" ]] \
    || fail "192 kbps was not chosen: $(at describe "$title" "push button" "Bit rate:")"
choose "Quality:" 4
[[ $(at describe "$title" "push button" "Quality:") == "Variable, V2"* ]] \
    || fail "V2 was not chosen: $(at describe "$title" "push button" "Quality:")"
said=$(at describe "$title" "push button" "Lowest bit rate:")
[[ $said == Default ]] || fail "after V2 the lowest bit rate reads \"$said\", not Default"
quit
keep_flag keep_options

# --- A read-only output folder stops the run before it starts, with one alert.
mkdir -m 555 "$work/readonly"
keep_text output_dir "$work/readonly"
start "$work/bin/tarnwick" "$work/one.wav"
at press "$title" "push button" "Encode!"
said=$(at texts "Output directory") || fail "a read-only output folder was not refused before the run"
grep -q "cannot be written to" <<<"$said" || fail "the alert does not say why: $said"
at press "Output directory" "push button" "OK"
[[ -z $(shown "Encoding progress") ]] || fail "the run started all the same"
[[ ! -e $work/readonly/one.mp3 ]] || fail "an MP3 went into the read-only folder"
quit

# --- An MP3 in the list whose MP3 would be itself (no output folder) is named before the run and
# skipped, never offered to be replaced; the sound file beside it is encoded.
rm -f "$kept/output_dir"
cp "$work/out/new/mp3/one.mp3" "$work/bought.mp3"
start "$work/bin/tarnwick" "$work/bought.mp3" "$work/one.wav"
at press "$title" "push button" "Encode!"
said=$(at texts "MP3 files that would be their own output") || fail "an MP3 that would be its own output was not named"
grep -q "$work/bought.mp3" <<<"$said" || fail "the alert does not name the MP3: $said"
grep -q "one.wav" <<<"$said" && fail "the alert names the sound file too: $said"
at press "MP3 files that would be their own output" "push button" "Skip them"
at texts "Encoding finished" >/dev/null || fail "the run after skipping the MP3 gave no summary"
[[ -z $(shown "MP3 files that already exist") ]] || fail "the MP3 was offered to be replaced"
cmp -s "$work/out/new/mp3/one.mp3" "$work/bought.mp3" || fail "the MP3 was encoded into itself"
[[ -s $work/one.mp3 ]] || fail "the sound file beside the MP3 was not encoded"
at press "Encoding finished" "push button" "OK"
quit
rm "$work/one.mp3" "$work/bought.mp3"

# --- Compressed sources with "delete" on: the summary gives the note once, its files beneath in list
# order, and the sources stay.
flacs=(zulu mike alpha)
paths=()
for name in "${flacs[@]}"; do
    sox "$work/one.wav" "$work/$name.flac"
    paths+=("$work/$name.flac")
done
start "$work/bin/tarnwick" "${paths[@]}"
at press "$title" "page tab" "Gogo options"
at set-check "$title" "Delete wave file after encoding" on
at press "$title" "push button" "Encode!"
said=$(at texts "Encoding finished" 2>/dev/null) \
    || fail "the run of compressed sources gave no summary: $([[ -n $(shown "Encoding errors") ]] && at texts "Encoding errors")"
note="kept: only uncompressed sound files are deleted after encoding (3 files):"
[[ $(grep -c "kept: only" <<<"$said") == 1 ]] || fail "the note is not given once: $said"
beneath=$(grep -A3 -F "$note" <<<"$said" | tail -n +2)
[[ $beneath == "$(printf '    %s\n' "${paths[@]}" | head -c -1)" ]] \
    || fail "the note's files are not beneath it in list order: $said"
for name in "${flacs[@]}"; do
    [[ -s $work/$name.flac && -s $work/$name.mp3 ]] || fail "$name.flac was deleted, or not encoded"
done
at press "Encoding finished" "push button" "OK"
quit
rm "$work"/{zulu,mike,alpha}.*

# --- Add folder over a folder holding earlier MP3s beside their sound files: only the sound files are
# added, and the program says how many it left out.
mkdir "$work/album"
for name in one two; do
    cp "$work/one.wav" "$work/album/$name.wav"
    printf 'an earlier MP3' >"$work/album/$name.mp3"
done
start "$work/bin/tarnwick"
at press "$title" "push button" "Add folder..."
at focus "Add folder" text "Directory:"
xdotool windowactivate --sync "$(shown "Add folder")" && xdotool type --delay 20 "$work/album" && xdotool key Return
said=$(at texts "Files left out") || fail "Add folder did not say what it left out"
grep -q "added 2, left out 2" <<<"$said" || fail "the alert does not give the counts: $said"
at press "Files left out" "push button" "OK"
[[ $(at selected "$title" Files) == "$(printf '  %s\n' "$work/album/one.wav" "$work/album/two.wav" | head -c -1)" ]] \
    || fail "Add folder did not add just the sound files: $(at selected "$title" Files | tr "\n" "|")"
quit
rm -r "$work/album"

# --- The keyboard: after Delete the next entry is selected, so that a second Delete removes it.
for name in first second third; do cp "$work/one.wav" "$work/$name.wav"; done
start "$work/bin/tarnwick" "$work/first.wav" "$work/second.wav" "$work/third.wav"
main=$(shown "$title.*")
at focus "$title" list Files
xdotool windowactivate --sync "$main" && xdotool key --clearmodifiers Home
wait_until '[[ $(at selected "$title" Files | head -1) == "* $work/first.wav" ]]' \
    || fail "Home in the list did not select the first entry: $(at selected "$title" Files | tr "\n" "|")"
# Heard as the list's entries, the selected one marked.
left_after_delete() {
    want=$1
    xdotool windowactivate --sync "$main" && xdotool key --clearmodifiers Delete
    wait_until '[[ $(at selected "$title" Files) == "$want" ]]' \
        || fail "after Delete the list is not as it should be: $(at selected "$title" Files | tr "\n" "|")"
}
left_after_delete "$(printf '* %s\n  %s' "$work/second.wav" "$work/third.wav")"
left_after_delete "* $work/third.wav"
quit

# --- The keyboard: after "Skip file" the focus is not on Skip, so that a second key press does not
# skip another file. The stand-in holds each file until the test releases it.
rm -f "$work"/{first,second,third}.mp3
keep_text gogo_location "$work/bin/standin.sh"
start STANDIN_HOLD=1 STANDIN_LOG="$work/standin.log" "$work/bin/tarnwick" "$work/first.wav" "$work/second.wav" "$work/third.wav"
at press "$title" "push button" "Encode!"
wait_until 'grep -q "^start" "$work/standin.log" 2>/dev/null' || fail "the run did not start"
progress=$(wait_until '[[ -n $(shown "Encoding progress") ]]' && shown "Encoding progress") || fail "no progress window"
at focus "Encoding progress" "push button" "Skip file"
xdotool windowactivate --sync "$progress" && xdotool key --clearmodifiers space
# The next file starts once the skipped one's encoder is gone.
wait_until '(($(grep -c "^start" "$work/standin.log") >= 2))' || fail "\"Skip file\" by the keyboard skipped nothing"
now=$(at focused "Encoding progress")
[[ $now != "push button: Skip file" ]] || fail "after \"Skip file\" the focus stayed on Skip"
: >"$work/first.wav.go" && : >"$work/second.wav.go" && : >"$work/third.wav.go"
at texts "Encoding finished" >/dev/null || fail "the run with a skipped file gave no summary"
at press "Encoding finished" "push button" "OK"
quit
rm -f "$work"/{first,second,third}.*

# --- The close box during a run asks; "Quit when the run ends" settles the unsaved list at once,
# and the program quits by itself when the run ends.
cat >"$work/bin/standin" <<'SH'
#!/bin/sh
for input; do :; done
echo $$ >"$input.pid"
while [ ! -e "$input.go" ]; do sleep 0.05; done
printf 'a whole MP3' >"${input%.wav}.mp3"
SH
chmod +x "$work/bin/standin"
keep_text gogo_location "$work/bin/standin"
start "$work/bin/tarnwick" "$work/one.wav"
at press "$title" "push button" "Encode!"
wait_until '[[ -s $work/one.wav.pid ]]' || fail "the run did not start"
main=$(shown "$title.*")
xdotool windowactivate --sync "$main" && xdotool key --clearmodifiers alt+F4
asked=$(at texts "Quit while encoding?") || fail "the close box during a run did not ask"
grep -qx "Quit when the run ends" <<<"$asked" || fail "the question lacks its choices: $asked"
at press "Quit while encoding?" "push button" "Quit when the run ends"
at texts "Unsaved changes" >/dev/null || fail "the unsaved list was not asked about when the choice was made"
at press "Unsaved changes" "push button" "Discard"
gone "$app_pid" && fail "the program quit before the run ended"
: >"$work/one.wav.go"
wait_until 'gone "$app_pid"' || fail "the program did not quit unattended when the run ended; shown: $(xdotool search --onlyvisible --pid "$app_pid" --name "." getwindowname %@ 2>/dev/null | tr "\n" "|"); mp3: $(cat "$work/one.mp3" 2>&1)"
wait "$app_pid" || fail "the program exited with an error"
app_pid=""
[[ $(cat "$work/one.mp3") == "a whole MP3" ]] || fail "the run's file was not finished"

# --- Nothing to open the readme with (no opener on the path): an alert says so and names it.
start PATH="$work/nothing" "$work/bin/tarnwick" "$work/one.wav"
main=$(shown "$title.*")
xdotool windowactivate --sync "$main" && xdotool key --clearmodifiers alt+h r
said=$(at texts "Readme") || fail "Help > Readme said nothing where nothing can open it"
grep -q "$work/bin/readme" <<<"$said" || fail "the alert does not name the readme: $said"
at press "Readme" "push button" "OK"
quit
kill "$wm_pid" 2>/dev/null || true
echo "around: passed (kept options, V2 after 192 kbps, made and read-only output folders, an MP3 as its own output, Delete, Skip file by the keyboard, compressed sources kept, Add folder over earlier MP3s, close box and quit at the run's end, no opener)"
