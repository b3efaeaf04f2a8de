#!/usr/bin/env bash
# Two builds of render_bench side by side over the --worst table at one size: the runs take
# turns (before, after, before, after, ...) so that both meet the same load on a shared machine,
# and each case keeps its lowest median of the rounds. 60 frames a case (more where the case
# asks for them).
#
#   bench/compare_worst.sh BEFORE_RENDER_BENCH AFTER_RENDER_BENCH [rounds] [WxH] [cpus] [render_bench options...]
#       rounds  default 3
#       WxH     default 1080x1920
#       cpus    default 0-3 (taskset list)
#       options passed on to both programs, e.g. --case TEXT or --engines 3
# Cases only one of the two programs has are listed with a dash for the other.
set -euo pipefail

before=${1:?before: a render_bench program}
after=${2:?after: a render_bench program}
rounds=${3:-3}
size=${4:-1080x1920}
cpus=${5:-0-3}
shift $(( $# < 5 ? $# : 5 ))

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for ((round = 1; round <= rounds; ++round)); do
    for side in before after; do
        program=$before
        [[ $side == after ]] && program=$after
        # Lines of the table: "<look>   <label>   median p95 fill ratio".
        taskset -c "$cpus" "$program" 60 --worst --size "$size" "$@" 2>/dev/null \
            | grep -E '^[0-9]+ ' > "$work/$side.$round"
    done
done

python3 - "$work" "$rounds" "$size" "$cpus" <<'EOF'
import sys, glob, os
work, rounds, size, cpus = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]

def read(side):
    best, order = {}, []
    for round in range(1, rounds + 1):
        for line in open(os.path.join(work, f"{side}.{round}")):
            fields = line.split()
            label = " ".join(fields[1:-4])
            median, p95 = float(fields[-4]), float(fields[-3])
            if label not in best:
                order.append(label)
                best[label] = (median, p95)
            elif median < best[label][0]:
                best[label] = (median, p95)
    return best, order

before, beforeOrder = read("before")
after, order = read("after")
order += [label for label in beforeOrder if label not in after]
print(f"{size}, taskset -c {cpus}, lowest median of {rounds} turns each (p95 of that turn)")
print(f"{'case':50} {'before ms':>10} {'after ms':>10} {'ratio':>7}   {'p95 before':>10} {'p95 after':>10}")
for label in order:
    b, a = before.get(label), after.get(label)
    cell = lambda v, i: f"{v[i]:10.2f}" if v else f"{'-':>10}"
    ratio = f"{b[0] / a[0]:6.2f}x" if a and b else f"{'-':>7}"
    print(f"{label:50} {cell(b, 0)} {cell(a, 0)} {ratio}   {cell(b, 1)} {cell(a, 1)}")
EOF
