#!/usr/bin/env bash
# End to end, as users would find it: the real program under Xvfb, driven and read over AT-SPI.
#   users.sh BUILD_DIR MAKE_WAV WORK_DIR MAJOR.MINOR
# An encoder's reason in words the program never heard of; names that are not UTF-8 handed over at
# launch, encoded and deleted as exactly those files; a name with a direction character heard
# written out; a FIFO in the list while the window still
# answers; an MP3 already there kept unless replacing is chosen; a FLAC kept with "delete" on; and an
# ordinary user's setting kept across a restart of a copy that root owns, and that user's encode. Every process it starts it
# ends by its id.
set -euo pipefail

build=$1 make_wav=$2 work=$3 version=$4
here=$(cd "$(dirname "$0")" && pwd)
main_title="Tarnwick $version"
rm -rf "$work"
mkdir -p "$work"/{bin,data,config}

source "$here/session.sh"
trap end_session EXIT
fail() { echo "users: $*" >&2; exit 1; }

cp "$build/tarnwick" "$build/gogo" "$work/bin/"

start_x

start_buses

at() { "$here/atspi_check.py" "$app_pid" "$@"; }

# Starts the program on the given files, from WORK_DIR; returns once it is on the accessibility bus.
start() {
    (cd "$work" && exec "$work/bin/tarnwick" "$@") >>"$work/tarnwick.log" 2>&1 &
    app_pid=$!
    wait_until '[[ -n $(shown "$main_title.*") ]] || gone "$app_pid"' || fail "no window came up on $*"
    gone "$app_pid" && fail "the program ended at its start: $(tail -3 "$work/tarnwick.log")"
    at texts "$main_title" >/dev/null || fail "the program did not come up on $*"
}
quit() {
    kill -TERM "$app_pid"
    wait "$app_pid" || fail "tarnwick did not quit cleanly"
    app_pid=""
}
delete_on() {
    at press "$main_title" "page tab" "Gogo options"
    at set-check "$main_title" "Delete wave file after encoding" on
    at press "$main_title" "page tab" "Files"
}
encode() { at press "$main_title" "push button" "Encode!"; }
# Waits until the program has a window titled $1; prints everything heard in it.
heard_in() { "$here/atspi_check.py" "$app_pid" texts "$1"; }
# Waits for the shell condition $1 to hold, then for the run to be over.
wait_run_end() {
    wait_until "$1" || fail "never: $1"
    wait_until '[[ -z $(shown "Encoding progress") ]]' || fail "the run did not end"
}

# --- A reason in words no list knows: the encoder's last line is what the report says.
cat >"$work/bin/refuses" <<'EOF'
#!/bin/sh
echo "progress 3%" >&2
echo "refuses: Abbruch, die Datei ist zu kurz" >&2
exit 1
EOF
chmod +x "$work/bin/refuses"
mkdir -p "$work/reason"
"$make_wav" "$work/reason/short.wav" 1
cp "$work/bin/tarnwick" "$work/bin/tarnwick.bundled"
setfattr -n user.gogo_location -v "$work/bin/refuses" "$work/bin/tarnwick"
start "$work/reason/short.wav"
encode
report=$(heard_in "Encoding errors") || fail "no report titled \"Encoding errors\""
grep -q "short.wav: Abbruch, die Datei ist zu kurz; command: " <<<"$report" \
    || fail "the report does not give the encoder's reason: $report"
grep -q "exit status" <<<"$report" && fail "the report gives the exit status, not the reason: $report"
at press "Encoding errors" "push button" "OK"
# A screen reader hears the reason on the entry too.
heard=$(at texts "$main_title")
grep -qx "Abbruch, die Datei ist zu kurz" <<<"$heard" || fail "the entry does not carry the reason: $heard"
quit
mv "$work/bin/tarnwick.bundled" "$work/bin/tarnwick"

# --- Names that are not UTF-8, handed over at launch with "delete" on: exactly those are encoded
# and deleted; a file really named U+FFFD stays unless it is given too.
names=($'\xff.wav' $'caf\xe9.wav' $'\xef\xbf\xbd.wav')
mkdir -p "$work/bytes"
for name in "${names[@]}" "other.wav"; do "$make_wav" "$work/bytes/$name" 1; done
start "$work/bytes/${names[0]}" "$work/bytes/${names[1]}"
delete_on
encode
wait_run_end '[[ ! -e $work/bytes/${names[0]} && ! -e $work/bytes/${names[1]} ]]'
for name in "${names[0]}" "${names[1]}"; do
    [[ -s $work/bytes/${name%.wav}.mp3 ]] || fail "no MP3 for $(printf %q "$name")"
    [[ ! -e $work/bytes/$name ]] || fail "$(printf %q "$name") was not deleted"
done
[[ -e $work/bytes/${names[2]} && ! -e $work/bytes/${names[2]%.wav}.mp3 ]] \
    || fail "the file named U+FFFD was encoded or deleted though not given"
[[ $(find "$work/bytes" -name '*.mp3' | wc -l) -eq 2 ]] || fail "other files were encoded: $(ls "$work/bytes")"
quit
start "$work/bytes/${names[2]}"
delete_on
encode
wait_run_end '[[ ! -e $work/bytes/${names[2]} ]]'
[[ -s $work/bytes/${names[2]%.wav}.mp3 && ! -e $work/bytes/${names[2]} ]] || fail "the U+FFFD file was not encoded"
[[ -e $work/bytes/other.wav ]] || fail "a file never given was deleted"
quit

# --- A name holding a direction character is heard as the row shows it, written out, not reordered.
spoof=$'report\u202efdp.wav'
"$make_wav" "$work/bytes/$spoof" 1
start "$work/bytes/$spoof"
heard=$(at selected "$main_title" "Files")
[[ $heard == "  $work/bytes/report\\u202Efdp.wav" ]] || fail "the entry is heard as: $heard"
quit

# --- A FIFO in the list: the window answers all the while; the FIFO is never read by the program.
mkdir -p "$work/fifo"
mkfifo "$work/fifo/pipe.wav"
"$make_wav" "$work/fifo/after.wav" 1
start "$work/fifo/pipe.wav" "$work/fifo/after.wav"
encode
at answers "$main_title" 5 || fail "the main window froze with a FIFO in the list"
# The bundled encoder refuses the FIFO without opening it; the run goes on to the next file.
wait_run_end '[[ -s $work/fifo/after.mp3 ]]'
[[ -s $work/fifo/after.mp3 ]] || fail "the file after the FIFO was not encoded"
[[ -p $work/fifo/pipe.wav ]] || fail "the FIFO is gone"
report=$(heard_in "Encoding errors") || fail "no report of the FIFO"
grep -q "pipe.wav" <<<"$report" || fail "the report does not name the FIFO: $report"
at press "Encoding errors" "push button" "OK"
quit

# --- An MP3 this run did not write, and a FLAC master, with "delete" on.
mkdir -p "$work/keep"
"$make_wav" "$work/keep/take.wav" 1
"$make_wav" "$work/keep/master.flac" 1
echo "an MP3 made elsewhere" >"$work/keep/take.mp3"
start "$work/keep/take.wav" "$work/keep/master.flac"
delete_on
encode
question=$(heard_in "MP3 files that already exist") || fail "no question about the existing MP3"
grep -q "take.mp3" <<<"$question" || fail "the question does not name take.mp3: $question"
at press "MP3 files that already exist" "push button" "Skip these files"
report=$(heard_in "Encoding finished") || fail "no report after skipping"
grep -q "already exist and were kept" <<<"$report" && grep -q "take.wav" <<<"$report" \
    || fail "the report does not list the skipped entry: $report"
grep -q "master.flac: kept: only uncompressed sound files are deleted" <<<"$report" \
    || fail "the report does not say the FLAC was kept: $report"
at press "Encoding finished" "push button" "OK"
[[ $(cat "$work/keep/take.mp3") == "an MP3 made elsewhere" ]] || fail "the existing MP3 was replaced"
[[ -e $work/keep/take.wav ]] || fail "the skipped source was deleted"
[[ -s $work/keep/master.mp3 && -e $work/keep/master.flac ]] || fail "the FLAC was not encoded, or was deleted"
# Asked again, the user replaces it; the uncompressed source then goes, as "delete" says.
encode
at press "MP3 files that already exist" "push button" "Replace"
wait_run_end '[[ ! -e $work/keep/take.wav ]]'
[[ $(head -c 3 "$work/keep/take.mp3") != "an " ]] || fail "the MP3 was not replaced when asked"
[[ ! -e $work/keep/take.wav ]] || fail "the WAV was not deleted"
[[ -e $work/keep/master.flac ]] || fail "the FLAC was deleted on the second run"
quit

# --- An ordinary user and a copy root owns: the user's setting survives a restart in the user's own
# folder, and the executable stays as it was.
ordinary_user u
user_home "$work/user"
before=$(getfattr --absolute-names -d "$work/bin/tarnwick" 2>/dev/null || true)
user_session='
"'"$work"'/bin/tarnwick" >/dev/null 2>&1 &
app_pid=$!
ok=0
{ '"$here"'/atspi_check.py $app_pid press "'"$main_title"'" "page tab" "Program options" &&
  '"$here"'/atspi_check.py $app_pid STEP; } && ok=1
end_app || ok=0
[[ $ok == 1 ]]
'
clear_box="Do not clear current list when opening another list"
as_user "$work/user" "${user_session/STEP/set-check \"$main_title\" \"$clear_box\" on}" || fail "the user could not change the setting"
state=$(as_user "$work/user" "${user_session/STEP/show-check \"$main_title\" \"$clear_box\"}") || fail "the second start failed"
[[ $state == on ]] || fail "the user's setting was lost across the restart ($state)"
[[ -e $work/user/config/tarnwick/dont_clear_on_open ]] || fail "the setting is not in the user's folder"
after=$(getfattr --absolute-names -d "$work/bin/tarnwick" 2>/dev/null || true)
[[ $before == "$after" ]] || fail "the root-owned executable was changed: $after"

# --- The same user encodes with the bundled encoder, which shares the cores through FIFOs in the
# user's own runtime (or else temporary) folder: each MP3 is the one its file makes alone, and no FIFO is left behind.
mkdir -p "$work/user/music" "$work/user/tmp" "$work/alone"
"$make_wav" "$work/user/music/long.wav" 40
"$make_wav" "$work/user/music/short.wav" 2
chown -R "$user:" "$work/user/music" "$work/user/tmp"
music=$work/user/music
encode_session='
export TMPDIR="'"$work"'/user/tmp"
"'"$work"'/bin/tarnwick" "'"$music"'/long.wav" "'"$music"'/short.wav" >/dev/null 2>&1 &
app_pid=$!
ok=0
# The run is over when its summary is up.
'"$here"'/atspi_check.py $app_pid press "'"$main_title"'" "push button" "Encode!" &&
  '"$here"'/atspi_check.py $app_pid texts "Encoding finished" >/dev/null && ok=1
end_app || true
[[ $ok == 1 ]]
'
as_user "$work/user" "$encode_session" || fail "the user could not start an encode"
for name in long short; do
    [[ -s $music/$name.mp3 ]] || fail "the user's run made no $name.mp3"
    "$work/bin/gogo" -o "$work/alone" "$music/$name.wav" 2>/dev/null
    cmp -s "$music/$name.mp3" "$work/alone/$name.mp3" || fail "$name.mp3 differs from its encode alone"
done
left=$(find "$work/user/runtime" "$work/user/tmp" -name 'tarnwick-cores-*')
[[ -z $left ]] || fail "the run left behind: $left"

echo "users: passed (reason, names as bytes, FIFO, existing MP3, FLAC kept, an ordinary user's setting and encode)"
