#!/usr/bin/env bash
# End to end, as an ordinary user: a collection of two albums with equal file names, handed over as
# their folders, encoded by the bundled encoder into an output directory that keeps the sources'
# folders, with "delete" on. The tree is made as the run needs it, and exactly the WAVs whose MP3s
# are whole are deleted.
#   mirror.sh BUILD_DIR MAKE_WAV WORK_DIR MAJOR.MINOR
# Every process it starts it ends by its id.
set -euo pipefail

build=$1 make_wav=$2 work=$3 version=$4
here=$(cd "$(dirname "$0")" && pwd)
main_title="Tarnwick $version"
rm -rf "$work"
mkdir -p "$work/bin"

source "$here/session.sh"
trap end_session EXIT
fail() { echo "mirror: $*" >&2; exit 1; }

cp "$build/tarnwick" "$build/gogo" "$work/bin/"
start_x

ordinary_user m
home=$work/user
music=$home/Music/Artist
card=$home/card
mkdir -p "$card" "$music/Album A/CD 2" "$music/Album B"
"$make_wav" "$music/Album A/01 Intro.wav" 2
"$make_wav" "$music/Album A/CD 2/01 Intro.wav" 1
"$make_wav" "$music/Album B/01 Intro.wav" 1
# Not sound at all: its encoder fails, so its WAV must stay.
echo "not a sound" >"$music/Album B/02 Broken.wav"
user_home "$home"

session='
"'"$work"'/bin/tarnwick" "'"$music"'/Album A" "'"$music"'/Album B" >"'"$home"'/tarnwick.log" 2>&1 &
app_pid=$!
at() { "'"$here"'/atspi_check.py" $app_pid "$@"; }
ok=0
{
    at press "'"$main_title"'" "page tab" "Gogo options" &&
    "'"$here"'/mirror_check.py" $app_pid set-text "'"$main_title"'" "Output directory:" "'"$card"'" &&
    # What a screen reader says of the field beside its name and folder: what it is for.
    said=$(at describe "'"$main_title"'" "text" "Output directory:") &&
    { [[ $said == "The folder the MP3s are written to; left empty, each goes beside its source" ]] ||
        { echo "mirror: the output directory is described as: $said" >&2; false; }; } &&
    "'"$here"'/mirror_check.py" $app_pid keep-folders "'"$main_title"'" &&
    at set-check "'"$main_title"'" "Delete wave file after encoding" on &&
    at press "'"$main_title"'" "push button" "Encode!" &&
    at texts "Encoding errors" >"'"$home"'/summary.txt" &&
    at press "Encoding errors" "push button" "OK" && ok=1
} || true
end_app || true
[[ $ok == 1 ]]
'
as_user "$home" "$session" || fail "the user's run did not go through: $(tail -5 "$home/tarnwick.log" 2>/dev/null)"

# The albums keep their own names below the output directory, and one file name in each is no
# collision.
for mp3 in "Album A/01 Intro.mp3" "Album A/CD 2/01 Intro.mp3" "Album B/01 Intro.mp3"; do
    [[ -s $card/$mp3 ]] || fail "no $mp3 in the output directory: $(cd "$card" && find . | sort)"
    [[ $(stat -c %U "$card/$mp3") == "$user" ]] || fail "$mp3 is not the user's"
done
[[ ! -e "$card/Album B/02 Broken.mp3" ]] || fail "the broken file left an MP3"
extra=$(cd "$card" && find . -type f | sort | grep -v -e "01 Intro.mp3\$" || true)
[[ -z $extra ]] || fail "the output directory holds more than the MP3s: $extra"
for wav in "Album A/01 Intro.wav" "Album A/CD 2/01 Intro.wav" "Album B/01 Intro.wav"; do
    [[ ! -e $music/$wav ]] || fail "$wav was kept though its MP3 is whole"
done
[[ -e "$music/Album B/02 Broken.wav" ]] || fail "the WAV whose encode failed was deleted"
grep -q "^Files encoded: 3, failed: 1" "$home/summary.txt" || fail "the summary says: $(cat "$home/summary.txt")"
grep -q "^Sources deleted after encoding: 3, kept: 0" "$home/summary.txt" || fail "the summary does not count the deleted sources: $(cat "$home/summary.txt")"
echo "mirror: passed (two albums kept apart in their folders, exactly the whole MP3s' WAVs deleted, as an ordinary user)"
