#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build briefly: first the seed
# programs, then each target for a few seconds over its seeds. Inputs that
# once found a fault stay in tests/<area>/fuzz-regressions/<target>/ and
# are run first, every time.
# Usage: scripts/fuzz-smoke.sh <fuzz build folder> [seconds per target]
set -euo pipefail
build=${1:?fuzz build folder}
seconds=${2:-20}
dir="$build/fuzz"
seeds="$dir/seeds"
logs="$dir/logs"
mkdir -p "$seeds" "$logs"
shopt -s nullglob
for maker in "$dir"/fuzzseeds_*; do
  "$maker" "$seeds"
done
status=0
for target in "$dir"/fuzz_*; do
  [[ -f $target && -x $target ]] || continue
  name=$(basename "$target")
  corpus="$dir/corpus/$name"
  mkdir -p "$corpus" "$seeds/$name"
  for found in "$(dirname "$0")"/../tests/*/fuzz-regressions/"$name"; do
    [[ -d $found ]] || continue
    echo "== $name: inputs that found faults before"
    if ! "$target" -runs=0 "$found"/* >"$logs/$name-regressions.log" 2>&1; then
      tail -40 "$logs/$name-regressions.log"
      status=1
    fi
  done
  echo "== $name (${seconds}s)"
  if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
       -artifact_prefix="$dir/crash-$name-" "$corpus" "$seeds/$name" 2>"$logs/$name.log"; then
    tail -40 "$logs/$name.log"
    status=1
  else
    tail -1 "$logs/$name.log"
  fi
done
exit $status
