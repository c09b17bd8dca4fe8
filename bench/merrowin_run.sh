#!/usr/bin/env bash
# merrowin on a realistic sieve (base 2, Cullen and Woodall, 10^6 <= n <= 2*10^6, only terms without a factor
# below 10^6, written by bench/cw_presieve), over a fixed range near p = 10^12, on the scalar and the vector
# path, alternated twice (natively the vector path is the portable twin of the NEON code). Reports p/sec, and
# ns per term per prime of the sieving alone (a run over a tiny range measures the set-up, the reading of the
# file and the library's finish, and is subtracted); then the modular multiplications per term per prime and
# the measured time over that count times the scaled-step stream cost of build/native/bench/mod64_bench.
#
# Usage: bench/merrowin_run.sh [BUILD_DIR] [RANGE]    (defaults: build/native, 1000000)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/bench/timing.sh"
build=$(cd "${1:-$top/build/native}" && pwd)
range=${2:-1000000}
merrowin=$build/merrowin/merrowin
work=$top/build/bench-merrowin
mkdir -p "$work"
cd "$work"
[ -x "$merrowin" ] || { echo "no merrowin in $build: build it first" >&2; exit 1; }
[ -s sieve.txt ] || "$build/bench/cw_presieve" 1000000 2000000 1000000 sieve.txt

p0=1000000000000
p1=$((p0 + range))
primes=$(python3 "$top/bench/count_primes.py" "$p0" "$p1")

seconds() { run_seconds "$merrowin" -q "$@"; }  # wall seconds of one merrowin run

# Terms, entries with the dummy terms, and the power table's shape.
rm -f factors.txt checkpoint.txt
info=$("$merrowin" -vv -q -p $p0 -P $((p0 + 100)) --novfp)
terms=$(sed -nE 's/^Read ([0-9]+) terms.*/\1/p' <<<"$info")
dummies=$(sed -nE 's/^Added ([0-9]+) dummy.*/\1/p' <<<"$info")
dummies=${dummies:-0}
shape=$(grep -E '^gmax=' <<<"$info")
lmin=$(sed -E 's/.*lmin=([0-9]+).*/\1/' <<<"$shape")
llen=$(sed -E 's/.*llen=([0-9]+).*/\1/' <<<"$shape")
echo "sieve: $terms terms, $dummies dummy terms ($shape); p in [$p0, $p1], $primes primes"

declare -A total_ns count_runs
for round in 1 2; do
  for path in --novfp --neon; do
    setup=$(seconds -p $p0 -P $((p0 + 1000)) $path)
    total=$(seconds -p $p0 -P $p1 $path)
    sieve=$(echo "$total - $setup" | bc -l)
    ns=$(echo "$sieve * 10^9 / $primes / $terms" | bc -l)
    printf '%-8s round %d: %9.0f p/sec, %6.3f ns per term per prime   (sieving %.2f s, set-up %.2f s)\n' "$path" \
      "$round" "$(echo "$range / $sieve" | bc -l)" "$ns" "$sieve" "$setup"
    total_ns[$path]=$(echo "${total_ns[$path]:-0} + $ns" | bc -l)
  done
done

# Multiplications per term per prime: one scaled step per entry (dummies included), the power table
# (lmin + llen products), and the start values: about 31 products per powmod of a 21-bit exponent, two per
# list on the scalar path and six on the vector path, plus the base's power b^gmul.
entries=$((terms + dummies))
stream=$("$build/bench/mod64_bench" --benchmark_filter='bm_smod64(_neon)?_vec_mul_const/40' \
  --benchmark_format=csv 2>/dev/null | grep -E '^"bm_smod64' || true)
for path in --novfp --neon; do
  starts=4
  name=bm_smod64_vec_mul_const/40
  [ "$path" = --neon ] && starts=12 && name=bm_smod64_neon_vec_mul_const/40
  mults=$(echo "($entries + $lmin + $llen + 31 * ($starts + 1)) / $terms" | bc -l)
  step=$(grep "\"$name\"" <<<"$stream" | awk -F, '{printf "%.6f", $NF * 1e9}')  # the counter is in seconds
  ns=$(echo "${total_ns[$path]} / 2" | bc -l)
  if [ -n "$step" ]; then
    printf '%-8s %.4f multiplications per term per prime; stream step %.3f ns; measured / (count x step) = %.2f\n' \
      "$path" "$mults" "$step" "$(echo "$ns / ($mults * $step)" | bc -l)"
  else
    printf '%-8s %.4f multiplications per term per prime (no mod64_bench figure)\n' "$path" "$mults"
  fi
done
