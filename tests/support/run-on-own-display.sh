#!/usr/bin/env bash
# Runs one test program on a virtual X display of its own, so test programs that open windows,
# take keyboard focus or go full screen can run in parallel without seeing each other.
set -u

number_file=$(mktemp)
trap 'rm -f "$number_file"' EXIT

# Xvfb picks a free display itself and writes its number to the given descriptor.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$number_file" 2>/dev/null &
server=$!

for _ in $(seq 200); do
    [ -s "$number_file" ] && break
    kill -0 "$server" 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
    sleep 0.05
done

if [ ! -s "$number_file" ]; then
    echo "Xvfb gave no display number" >&2
    kill "$server" 2>/dev/null
    exit 1
fi

export DISPLAY=":$(tr -d '[:space:]' < "$number_file")"
"$@"
status=$?

kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit $status
