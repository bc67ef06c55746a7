#!/usr/bin/env bash
# Runs a selection of ctest tests again and again, the way a busy CI machine
# runs them, and says how often each passed: a test that fails one run in
# twenty shows here before it turns a CI run red.
#
#   scripts/repeat-tests.sh [-n RUNS] [-b BUILD] [-c CPUS] [-j JOBS] [-l LOADS] [--] CTEST_ARGS...
#
#   -n RUNS   how many times the selection runs (20)
#   -b BUILD  the build folder whose tests run (build)
#   -c CPUS   runs ctest, its tests and the load on these cores only
#             (taskset's list, e.g. 0,1 or 2-3); all cores when not given
#   -j JOBS   ctest's parallel jobs (2)
#   -l LOADS  busy loops beside the tests on the same cores, for the whole
#             repeat (as many as CPUS names; 0 without -c)
#
# Everything after the options goes to ctest, e.g. `-L gui` or
# `-R GtkShellSoak`. Each run's output is kept in
# BUILD/test-repeats/<date-time>/run-<i>.log; at the end one line per test
# gives its passes of runs, failures first, and the exit code is 1 when
# any run of any test failed.
#
#   scripts/repeat-tests.sh -n 20 -c 0,1 -- -L gui
set -euo pipefail

runs=20 build=build cpus="" jobs=2 loads=""
while getopts "n:b:c:j:l:h" opt; do
  case $opt in
    n) runs=$OPTARG ;;
    b) build=$OPTARG ;;
    c) cpus=$OPTARG ;;
    j) jobs=$OPTARG ;;
    l) loads=$OPTARG ;;
    h) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[[ ${1:-} == -- ]] && shift

[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "repeat-tests.sh: -n wants a count of runs, not '$runs'" >&2; exit 2; }
[[ $jobs =~ ^[1-9][0-9]*$ ]] || { echo "repeat-tests.sh: -j wants a count of jobs, not '$jobs'" >&2; exit 2; }
[[ -f $build/CTestTestfile.cmake ]] || { echo "repeat-tests.sh: $build holds no tests (build it first)" >&2; exit 2; }
build=$(cd "$build" && pwd)

pin=()
if [[ -n $cpus ]]; then
  command -v taskset >/dev/null || { echo "repeat-tests.sh: -c needs taskset (util-linux)" >&2; exit 2; }
  taskset -c "$cpus" true 2>/dev/null || { echo "repeat-tests.sh: '$cpus' names no cores of this machine" >&2; exit 2; }
  pin=(taskset -c "$cpus")
  # One busy loop a core named, unless told otherwise.
  [[ -n $loads ]] || loads=$(taskset -c "$cpus" nproc)
fi
loads=${loads:-0}
[[ $loads =~ ^[0-9]+$ ]] || { echo "repeat-tests.sh: -l wants a count of busy loops, not '$loads'" >&2; exit 2; }

out=$build/test-repeats/$(date +%Y%m%d-%H%M%S)-$$
mkdir -p "$out"

busy=()
stop_load() {
  local p
  for p in "${busy[@]}"; do kill "$p" 2>/dev/null || true; done
  ((${#busy[@]} == 0)) || wait "${busy[@]}" 2>/dev/null || true
  busy=()
}
trap stop_load EXIT
for _ in $(seq "$loads"); do
  "${pin[@]}" nice -n 5 bash -c 'while :; do :; done' &
  busy+=("$!")
done

echo "repeat-tests.sh: $runs runs of ctest -j $jobs $* in $build${cpus:+ on cores $cpus}, $loads busy loops beside; output in $out"
for i in $(seq "$runs"); do
  began=$SECONDS
  rc=0
  # ctest keeps its own record in the build's Testing folder; the run's
  # output is what counts here.
  (cd "$build" && "${pin[@]}" ctest --output-on-failure -j "$jobs" "$@") >"$out/run-$i.log" 2>&1 || rc=$?
  passed=$(grep -cE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* +Passed +' "$out/run-$i.log" || true)
  total=$(grep -cE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: ' "$out/run-$i.log" || true)
  echo "run $i of $runs: $passed of $total passed in $((SECONDS - began)) s (ctest exit $rc)"
done
stop_load

# One line per test: passes of runs. A test that never reported in a run
# (ctest stopped, or it was not selected that time) counts as a failed run.
summary=$out/summary.txt
for log in "$out"/run-*.log; do
  { grep -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: ' "$log" || true; } |
    sed -E 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) .*/\1 &/' |
    awk '{ print $1, ($0 ~ / Passed +[0-9.]+ sec/) ? "pass" : "fail" }'
done | awk -v runs="$runs" '
  { seen[$1]++; if ($2 == "pass") ok[$1]++ }
  END { for (t in seen) printf "%d %s %d/%d\n", (ok[t] + 0 < runs), t, ok[t] + 0, runs }
' | sort -k1,1nr -k2,2 | awk '{ print $3, $2 }' >"$summary"
[[ -s $summary ]] || { echo "repeat-tests.sh: no test matched: ctest $*" >&2; exit 2; }
cat "$summary"
echo "repeat-tests.sh: the summary is $summary"
! grep -qv "^$runs/$runs " "$summary"
