#!/bin/bash
# Stands in for Gogo. Appends "start PID TIME" to $STANDIN_LOG and its arguments, NUL-separated,
# to $STANDIN_LOG.PID.args; holds a lock for its whole life and logs "overlap PID" when another
# stand-in already holds it. Without $STANDIN_LOG it logs nothing. Then it acts as its input file (the last argument) is named:
#   *hang*   waits until killed
#   *stall*  reports progress 10%, then waits until killed
#   *fail*   ends with status 3
#   *crash*  dies of SIGSEGV
#   *flood*  writes 50 MB to standard output and 50 MB to standard error, then ends with 0
#   *closeout* closes its standard output and error at once, then ends with 0
#   *spawn*  leaves a child of its own running (logged as "child PID") and ends with 0
#   *reason* reports some progress, then "standin.sh: INPUT: is not a sound file", ends with 1
#   *noeol*  says "cannot read INPUT" with no line end, ends with 1
#   *oddwords* reports some progress, then "standin.sh: INPUT: Format not recognised.", ends with 1
#   *warn*   warns twice ("standin.sh: warning: ..."), says "wrote ...", ends with 0
#   *talk*   writes a line to each stream every 20 ms for $STANDIN_TALK seconds (default 1), or with
#            $STANDIN_HOLD set until INPUT.go exists; stops with status 7 should a write fail, then
#            writes INPUT.done and ends with 0
#   *count*  reports progress 1% to 100% over about a second, ends with 0
#   *draw*   for $STANDIN_DRAW seconds (default 3), or with $STANDIN_HOLD set until INPUT.go exists,
#            draws every core the FIFO of --core-pool gives it, logging "drew PID TIME" for each;
#            then logs "gave PID TIME" for each, puts them back and ends with 0
#   other    ends with status 0 after a fifth of a second
# and appends "end PID TIME" before it ends by itself. With $STANDIN_HOLD set, it first holds its file
# (any but *talk* and *draw*) until INPUT.go exists: the test's word that it has seen what it waits for.
input=${!#}
# Without a log nothing is kept: files beside /dev/null are no user's to make.
log=/dev/null
if [[ -n ${STANDIN_LOG:-} ]]; then
    log=$STANDIN_LOG
    exec 9>>"$log.lock"
    flock -n 9 || echo "overlap $$" >>"$log"
    if (($#)); then printf '%s\0' "$@"; fi >"$log.$$.args"
fi
echo "start $$ $EPOCHREALTIME" >>"$log"
if [[ -n ${STANDIN_HOLD:-} && ${input##*/} != *talk* && ${input##*/} != *draw* ]]; then
    until [[ -e $input.go ]]; do sleep 0.01; done
fi
pool=
for ((i = 1; i < $#; i++)); do
    if [[ ${!i} == --core-pool ]]; then
        next=$((i + 1))
        pool=${!next}
    fi
done
case ${input##*/} in
*draw*)
    held=0
    [[ -n $pool ]] && exec 8<>"$pool"
    until=$(($(date +%s%N) + ${STANDIN_DRAW:-3} * 1000000000))
    while if [[ -n ${STANDIN_HOLD:-} ]]; then [[ ! -e $input.go ]]; else (($(date +%s%N) < until)); fi; do
        # Looked at, then read: a read with a timeout may take a core and lose it when the time is up.
        if [[ -n $pool ]] && read -r -t 0 _ <&8; then
            read -r -N 1 _ <&8
            held=$((held + 1))
            echo "drew $$ $EPOCHREALTIME" >>"$log"
        else
            sleep 0.02
        fi
    done
    for ((k = 0; k < held; k++)); do
        echo "gave $$ $EPOCHREALTIME" >>"$log"
        printf + >&8
    done
    echo "end $$ $EPOCHREALTIME" >>"$log"
    exit 0
    ;;
*hang*) exec sleep 120 ;;
*stall*)
    echo "progress 10%" >&2
    exec sleep 120
    ;;
*crash*) kill -SEGV $$ ;;
*flood*)
    yes 'flooding the output of the encoder' | head -c 52428800
    yes 'flooding the errors of the encoder' | head -c 52428800 >&2
    echo "end $$ $EPOCHREALTIME" >>"$log"
    exit 0
    ;;
*closeout*)
    exec 1>&- 2>&-
    sleep 0.1
    echo "end $$ $EPOCHREALTIME" >>"$log"
    exit 0
    ;;
*spawn*)
    # The lock let go first: the child outlives this encoder, and the next may start the moment
    # this one ends, before a child that closed it itself had run at all.
    exec 9>&-
    (exec sleep 60) &
    echo "child $! 0" >>"$log"
    echo "end $$ $EPOCHREALTIME" >>"$log"
    exit 0
    ;;
*fail*)
    echo "end $$ $EPOCHREALTIME" >>"$log"
    exit 3
    ;;
*reason*)
    printf 'progress 1%%\nprogress 2%%\n' >&2
    echo "standin.sh: $input: is not a sound file" >&2
    echo "giving up" >&2
    echo "end $$ $EPOCHREALTIME" >>"$log"
    exit 1
    ;;
*oddwords*)
    printf 'progress 10%%\n' >&2
    echo "standin.sh: $input: Format not recognised." >&2
    echo "end $$ $EPOCHREALTIME" >>"$log"
    exit 1
    ;;
*warn*)
    echo "standin.sh: warning: 320 kbit/s is not possible at 22050 Hz; using 160 kbit/s" >&2
    printf 'progress 50%%\n' >&2
    echo "standin.sh: warning: $input: TITLE: cut to 250 characters" >&2
    echo "wrote ${input%.*}.mp3" >&2
    echo "end $$ $EPOCHREALTIME" >>"$log"
    exit 0
    ;;
*noeol*)
    printf 'cannot read %s' "$input" >&2
    echo "end $$ $EPOCHREALTIME" >>"$log"
    exit 1
    ;;
*talk*)
    until=$(($(date +%s%N) + ${STANDIN_TALK:-1} * 1000000000))
    while if [[ -n ${STANDIN_HOLD:-} ]]; then [[ ! -e $input.go ]]; else (($(date +%s%N) < until)); fi; do
        echo "still talking" || exit 7
        echo "progress 50%" >&2 || exit 7
        sleep 0.02
    done
    echo done >"$input.done"
    echo "end $$ $EPOCHREALTIME" >>"$log"
    exit 0
    ;;
*count*)
    for ((i = 1; i <= 100; i++)); do
        echo "progress $i%" >&2
        sleep 0.01
    done
    echo "end $$ $EPOCHREALTIME" >>"$log"
    exit 0
    ;;
*)
    sleep 0.2
    echo "end $$ $EPOCHREALTIME" >>"$log"
    exit 0
    ;;
esac
