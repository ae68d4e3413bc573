#!/usr/bin/env bash
# Runs a command on a display of its own: a private Xvfb that picks a free display
# number itself (-displayfd), so tests running in parallel never race for one.
#   xvfb_exec.sh [-s "SERVER ARGS"] COMMAND [ARGS...]
# The exit code is the command's.
set -u
command -v Xvfb >/dev/null 2>&1 \
  || { echo "xvfb_exec: FAILED: Xvfb is not installed (scripts/install-deps.sh installs xvfb)"; exit 1; }
server_args="-screen 0 1280x1024x24"
if [ "${1:-}" = "-s" ]; then server_args=$2; shift 2; fi
numfile=$(mktemp "${TMPDIR:-/tmp}/xvfb_exec.XXXXXX") || exit 1
# shellcheck disable=SC2086
Xvfb -displayfd 3 -nolisten tcp $server_args 3>"$numfile" >/dev/null 2>&1 &
xpid=$!
cleanup() { kill "$xpid" 2>/dev/null; wait "$xpid" 2>/dev/null; rm -f "$numfile"; }
trap cleanup EXIT
for _ in $(seq 1 200); do
  [ -s "$numfile" ] && break
  kill -0 "$xpid" 2>/dev/null || { echo "xvfb_exec: Xvfb did not start" >&2; exit 1; }
  sleep 0.05
done
num=$(tr -dc '0-9' <"$numfile")
[ -n "$num" ] || { echo "xvfb_exec: Xvfb gave no display" >&2; exit 1; }
DISPLAY=":$num" "$@"
exit $?
