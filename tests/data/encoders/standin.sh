#!/bin/bash
# Stands in for Gogo. Appends "start PID TIME" to $STANDIN_LOG and its arguments, NUL-separated,
# to $STANDIN_LOG.PID.args; holds a lock for its whole life and logs "overlap PID" when another
# stand-in already holds it. Then it acts as its input file (the last argument) is named:
#   *hang*   waits until killed
#   *fail*   ends with status 3
#   *crash*  dies of SIGSEGV
#   other    ends with status 0 after a fifth of a second
# and appends "end PID TIME" before it ends by itself.
log=${STANDIN_LOG:-/dev/null}
input=${!#}
exec 9>>"$log.lock"
flock -n 9 || echo "overlap $$" >>"$log"
if (($#)); then printf '%s\0' "$@"; fi >"$log.$$.args"
echo "start $$ $EPOCHREALTIME" >>"$log"
case ${input##*/} in
*hang*) exec sleep 120 ;;
*crash*) kill -SEGV $$ ;;
*fail*)
    echo "end $$ $EPOCHREALTIME" >>"$log"
    exit 3
    ;;
*)
    sleep 0.2
    echo "end $$ $EPOCHREALTIME" >>"$log"
    exit 0
    ;;
esac
