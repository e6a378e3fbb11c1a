#!/usr/bin/env bash
# Runs a command on a private X server of its own, with Qt's X11 platform:
#   with-xvfb.sh COMMAND [ARGS...]
# The server picks a free display number itself and goes when the command ends.
set -u
command -v Xvfb >/dev/null || { echo "with-xvfb: Xvfb is not installed (./dev installs xvfb)" >&2; exit 2; }
numberfile=$(mktemp)
trap 'rm -f "$numberfile"' EXIT
Xvfb -displayfd 3 -screen 0 "${MQ_XVFB_SCREEN:-1600x1000x24}" -nolisten tcp -noreset 3>"$numberfile" >/dev/null 2>&1 &
server=$!
for _ in $(seq 1 100); do
    [ -s "$numberfile" ] && break
    kill -0 "$server" 2>/dev/null || { echo "with-xvfb: Xvfb did not start" >&2; exit 2; }
    sleep 0.05
done
display=$(tr -d '[:space:]' <"$numberfile")
[ -n "$display" ] || { echo "with-xvfb: Xvfb gave no display" >&2; kill "$server"; exit 2; }
DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$@"
code=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit $code
