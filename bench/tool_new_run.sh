#!/usr/bin/env bash
# quorvel-tool new, whose small-prime sieve walks every surviving term once per prime: the wall seconds for
# merrowin's base-2 Cullen and Woodall terms 2 <= n <= N_MAX (sieved to N_MAX + 1) and for quorvel's 97
# sequences k*2^n-1, 3 <= k <= 99, 1 <= n <= 20000 (sieved to 721), with the terms in and out and ns per
# term and prime (the terms read, over the primes up to the bound: the walk's cost against a full pass).
#
# Usage: bench/tool_new_run.sh [BUILD_DIR] [N_MAX]    (defaults: build/native, 100000)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build/native}" && pwd)
n_max=${2:-100000}
tool=$build/tool/quorvel-tool
work=$top/build/bench-tool
mkdir -p "$work"
cd "$work"
[ -x "$tool" ] || { echo "no quorvel-tool in $build: build it first" >&2; exit 1; }

# run LABEL LIMIT ARGS...: one run of quorvel-tool new; prints its figures.
run() {
  local label=$1 limit=$2
  shift 2
  local t0 t1
  t0=$(date +%s.%N)
  "$tool" new -o out "$@" > run.log
  t1=$(date +%s.%N)
  local seconds terms kept primes
  seconds=$(echo "$t1 - $t0" | bc -l)
  terms=$(sed -nE 's/^Sieving ([0-9]+) terms.*/\1/p' run.log)
  kept=$(sed -nE 's/.*; wrote ([0-9]+) to.*/\1/p' run.log)
  primes=$(python3 "$top/bench/count_primes.py" 2 "$limit")
  printf '%s: %.2f s, %s terms, %s kept, %s primes, %.2f ns per term and prime\n' "$label" "$seconds" "$terms" \
    "$kept" "$primes" "$(echo "$seconds * 1000000000 / $terms / $primes" | bc -l)"
}

run "merrowin n <= $n_max" $((n_max + 1)) --app merrowin -n 2 -N "$n_max"
run "quorvel k <= 99, n <= 20000" 721 -k 3-99 -r -n 1 -N 20000
