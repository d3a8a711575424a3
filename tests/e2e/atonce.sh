#!/usr/bin/env bash
# End to end, as an ordinary user: short files encoded side by side by the bundled encoder (a
# stand-in at its place that holds each file until the script lets it go). The progress window says
# "File N of M (K files at once)" and follows the first unfinished file as files end in any order.
#   atonce.sh BUILD_DIR MAKE_WAV WORK_DIR MAJOR.MINOR
# Every process it starts it ends by its id.
set -euo pipefail

build=$1 make_wav=$2 work=$3 version=$4
here=$(cd "$(dirname "$0")" && pwd)
main_title="Tarnwick $version"
rm -rf "$work"
mkdir -p "$work/bin"

source "$here/session.sh"
trap end_session EXIT
fail() { echo "atonce: $*" >&2; exit 1; }

# At the bundled encoder's place, so that the run shares the cores.
cp "$build/tarnwick" "$work/bin/"
cp "$here/../data/encoders/standin.sh" "$work/bin/gogo"
start_x

ordinary_user a
home=$work/user
mkdir -p "$home/wav"
files=()
for i in 1 2 3 4 5; do
    "$make_wav" "$home/wav/$i.wav" 1
    files+=("$home/wav/$i.wav")
done
user_home "$home"

session='
export STANDIN_HOLD=1 STANDIN_LOG="'"$home"'/standin.log"
wav="'"$home"'/wav"
"'"$work"'/bin/tarnwick" '"${files[*]}"' >"'"$home"'/tarnwick.log" 2>&1 &
app_pid=$!
at() { "'"$here"'/atspi_check.py" $app_pid "$@"; }
number() { at texts "Encoding progress" 2>/dev/null | grep "^File " || true; }
starts() { grep -c "^start" "$STANDIN_LOG" 2>/dev/null || true; }
ok=0
{
    at press "'"$main_title"'" "push button" "Encode!" &&
    wait_until "[[ \$(number) == \"File 1 of 5 (\"* ]]" ||
        { echo "atonce: the progress window says: $(number)" >&2; false; }
} && {
    # As many at once as the window says are started, and the first is the one shown.
    first=$(number)
    cores=${first#File 1 of 5 (}
    cores=${cores%% files at once)}
    [[ $cores =~ ^[0-9]+$ ]] && ((cores >= 2)) ||
        { echo "atonce: not several at once: $first (cores: $(nproc))" >&2; false; }
} && wait_until "(( \$(starts) == cores ))" && {
    # A later file ends first, then the first, then the rest in turn: the window follows the first
    # still encoding, and says how many encode with it.
    running=()
    for ((i = 1; i <= cores; i++)); do running+=("$i"); done
    next=$((cores + 1))
    pick=1
    while ((${#running[@]} > 1)); do
        done=${running[$pick]}
        : >"$wav/$done.wav.go"
        running=("${running[@]:0:$pick}" "${running[@]:$((pick + 1))}")
        pick=0
        if ((next <= 5)); then running+=("$next"); next=$((next + 1)); fi
        expected="File ${running[0]} of 5"
        ((${#running[@]} > 1)) && expected+=" (${#running[@]} files at once)"
        wait_until "[[ \$(number) == \"\$expected\" ]]" ||
            { echo "atonce: after file $done ended the window says: $(number), not: $expected" >&2; false; }
    done
} && {
    for i in 1 2 3 4 5; do : >"$wav/$i.wav.go"; done
    at texts "Encoding finished" >"'"$home"'/summary.txt" &&
    at press "Encoding finished" "push button" "OK" && ok=1
} || true
end_app || true
[[ $ok == 1 ]]
'
as_user "$home" "$session" || fail "the user's run did not go through: $(tail -5 "$home/tarnwick.log" 2>/dev/null)"
grep -q "^Files encoded: 5, failed: 0" "$home/summary.txt" || fail "the summary says: $(cat "$home/summary.txt")"
echo "atonce: passed (several short files at once, the progress window follows the first unfinished, as an ordinary user)"
