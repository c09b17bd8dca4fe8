#!/usr/bin/env bash
# merrowin on a realistic sieve (base 2, Cullen and Woodall, 10^6 <= n <= 2*10^6, only terms without a factor
# below 10^6, written by bench/cw_presieve), over a fixed range near p = 10^12, on every code path in one run:
# the portable scalar path (--novfp), the vector path (--neon: natively the portable twin of the NEON code),
# the fast path with MERROWIN_ARITH=int128 and (where the processor has them) avx2, and a baseline build on its
# default path when one is given. The configurations alternate, ROUNDS times; the median counts. Reports, per
# path, ns per term per prime of the sieving alone in CPU time (user + system: the BOINC library's final wait
# is no CPU time; a run over a tiny range measures the set-up and is subtracted), its speed-up over the
# baseline, the multiplications per term per prime, and the measured time over that count times the cost of
# one independent step of the path's arithmetic, measured in the same run by build/native/bench/mod64_bench
# and, for the vector path's lane step, build/native/bench/merrowin_lanes_bench (the step's throughput
# bound). With an ARM build: guest instructions per term per prime under qemu-arm (cortex-a15) on the scalar
# and NEON paths, set-up subtracted (the plugin bench/qemu_insn_count.cpp).
#
# Usage: bench/merrowin_run.sh [BUILD_DIR] [RANGE]    (defaults: build/native, 1000000)
#   BASELINE=path/to/merrowin   also time that binary on its default path, e.g. an earlier build
#   BASELINE_REV=commit         build that commit's merrowin into build/bench-baseline-merrowin-<commit>
#   ROUNDS=n (default 3)        FMA=1: also the FMA walk's portable twin (slow: exact, not fast)
#   ARM_BUILD=dir (default build/arm, when it has merrowin)  ARM_RANGE=n (default 20000)
#   ARM_BASELINE=path/to/arm/merrowin: its instruction counts beside
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/bench/timing.sh"
build=$(cd "${1:-$top/build/native}" && pwd)
range=${2:-1000000}
rounds=${ROUNDS:-3}
merrowin=$build/merrowin/merrowin
work=$top/build/bench-merrowin
mkdir -p "$work"
cd "$work"
[ -x "$merrowin" ] || { echo "no merrowin in $build: build it first" >&2; exit 1; }
[ -s sieve.txt ] || "$build/bench/cw_presieve" 1000000 2000000 1000000 sieve.txt

baseline=$(baseline_program merrowin)

p0=1000000000000
p1=$((p0 + range))
primes=$(python3 "$top/bench/count_primes.py" "$p0" "$p1")
setup_primes=$(python3 "$top/bench/count_primes.py" "$p0" "$((p0 + 1000))")  # those of the set-up runs

# cpu_seconds BINARY ENV WIDTH ARGS...: user + system seconds of one run over [p0, p0 + WIDTH].
cpu_seconds() {
  local bin=$1 env=$2 width=$3
  shift 3
  rm -f factors.txt checkpoint.txt
  # shellcheck disable=SC2086
  env $env /usr/bin/time -f '%U %S' -o time.txt "$bin" -q -p $p0 -P $((p0 + width)) "$@" > run.log
  awk '{print $1 + $2}' time.txt
}
median() { tr ' ' '\n' | grep . | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# Terms, entries with the dummy terms, and the power table's shape.
rm -f factors.txt checkpoint.txt
info=$("$merrowin" -vv -q -p $p0 -P $((p0 + 100)) --novfp)
terms=$(sed -nE 's/^Read ([0-9]+) terms.*/\1/p' <<<"$info")
dummies=$(sed -nE 's/^Added ([0-9]+) dummy.*/\1/p' <<<"$info")
dummies=${dummies:-0}
shape=$(grep -E '^gmax=' <<<"$info")
lmin=$(sed -E 's/.*lmin=([0-9]+).*/\1/' <<<"$shape")
llen=$(sed -E 's/.*llen=([0-9]+).*/\1/' <<<"$shape")
echo "sieve: $terms terms, $dummies dummy terms ($shape); p in [$p0, $p1], $primes primes; $(nproc) cores," \
  "load $(cut -d' ' -f1-3 /proc/loadavg)"

# The configurations: name|binary|environment|arguments|streams per list|step benchmark (independent steps).
configs=()
[ -n "$baseline" ] && configs+=("baseline|$baseline|X=1||2|bm_smod64_vec_mul_const/40")
configs+=("scalar|$merrowin|X=1|--novfp|4|bm_smod64_vec_mul_const/40"
  "neon|$merrowin|X=1|--neon|8|bm_lanes_step4/40"
  "int128|$merrowin|MERROWIN_ARITH=int128||8|bm_smod64_vec_mul_const/40")
[ "${FMA:-0}" != 0 ] && configs+=("fma|$merrowin|MERROWIN_ARITH=fma||24|bm_smod64_fma_vec_mul_const/40")
grep -qw avx2 /proc/cpuinfo && grep -qw fma /proc/cpuinfo &&
  configs+=("avx2|$merrowin|MERROWIN_ARITH=avx2||24|bm_avx2_vec_mul_const/40")

declare -A times
for ((round = 1; round <= rounds; round++)); do
  for c in "${configs[@]}"; do
    IFS='|' read -r name bin env args streams step <<< "$c"
    # shellcheck disable=SC2086
    setup=$(cpu_seconds "$bin" "$env" 1000 $args)
    # shellcheck disable=SC2086
    total=$(cpu_seconds "$bin" "$env" "$range" $args)
    times[$name]="${times[$name]:-} $(echo "$total - $setup" | bc -l)"
  done
done

# The step costs, right after the runs.
filter=$(printf '%s\n' "${configs[@]}" | cut -d'|' -f6 | sort -u | paste -sd'|')
bench_csv=$(for b in mod64_bench merrowin_lanes_bench; do
  "$build/bench/$b" --benchmark_filter="^($filter)\$" --benchmark_format=csv 2>/dev/null
done | grep -E '^"bm_' || true)
step_ns() { grep "\"$1\"" <<<"$bench_csv" | awk -F, '{printf "%.6f", $NF * 1e9}'; }  # the counter is in seconds

# Multiplications per term per prime: one step per entry (dummies included), the power table (lmin + llen
# products), and the start values: about 31 products per powmod of a 21-bit exponent for one start value per
# stream on the baseline's paths, about 11 per start value beside 21 shared squarings on the stream walks
# (two lists).
entries=$((terms + dummies))
base_ns=""
printf '%-9s %8s %8s %9s %8s %8s %9s\n' path "ns/t/p" "p/sec" "vs base" "mults" "step ns" "vs bound"
for c in "${configs[@]}"; do
  IFS='|' read -r name bin env args streams step <<< "$c"
  sieve=$(median <<<"${times[$name]}")
  ns=$(echo "$sieve * 10^9 / ($primes - $setup_primes) / $terms" | bc -l)
  [ "$name" = baseline ] && base_ns=$ns
  starts=$(echo "2 * ($streams * 11 + 21)" | bc)
  [ "$name" = baseline ] && starts=$((2 * streams * 31))
  mults=$(echo "($entries + $lmin + $llen + 31 + $starts) / $terms" | bc -l)
  s=$(step_ns "$step" || true)
  vs_base=-
  [ -n "$base_ns" ] && vs_base=$(printf '%.2fx' "$(echo "$base_ns / $ns" | bc -l)")
  bound=-
  [ -n "$s" ] && bound=$(printf '%.2f' "$(echo "$ns / ($mults * $s)" | bc -l)")
  printf '%-9s %8.3f %8.0f %9s %8.4f %8s %9s\n' "$name" "$ns" "$(echo "($range - 1000) / $sieve" | bc -l)" "$vs_base" \
    "$mults" "${s:--}" "$bound"
done

# Guest instructions under qemu-arm, per term per prime, the set-up subtracted.
arm_build=${ARM_BUILD:-$top/build/arm}
plugin=$build/bench/libqemu_insn_count.so
if [ -x "$arm_build/merrowin/merrowin" ] && [ -f "$plugin" ] && command -v qemu-arm > /dev/null; then
  arm_range=${ARM_RANGE:-20000}
  arm_primes=$(python3 "$top/bench/count_primes.py" "$p0" "$((p0 + arm_range))")
  arm_primes=$((arm_primes - $(python3 "$top/bench/count_primes.py" "$p0" "$((p0 + 100))")))
  lib=$top/.deps/armhf-sysroot/usr/lib/arm-linux-gnueabihf
  insns() {  # insns BINARY WIDTH ARGS...
    local bin=$1 width=$2
    shift 2
    rm -f factors.txt checkpoint.txt insns.txt
    qemu-arm -cpu cortex-a15 -L /usr/arm-linux-gnueabihf -E LD_LIBRARY_PATH="$lib" \
      -plugin "$plugin,outfile=$work/insns.txt" "$bin" -q -p $p0 -P $((p0 + width)) "$@" > run.log
    awk '{print $2}' insns.txt
  }
  echo "qemu-arm (cortex-a15), p in [$p0, $((p0 + arm_range))], $arm_primes primes: guest instructions per term per prime"
  for bin in ${ARM_BASELINE:-} "$arm_build/merrowin/merrowin"; do
    for path in --novfp --neon; do
      setup=$(insns "$bin" 100 $path)
      total=$(insns "$bin" "$arm_range" $path)
      printf '  %-8s %6.2f   (%s)\n' "$path" "$(echo "($total - $setup) / $arm_primes / $terms" | bc -l)" "$bin"
    done
  done
fi
