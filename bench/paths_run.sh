#!/usr/bin/env bash
# quorvel's code paths and child processes on one sieve (base 2, 30 sequences k*2^n-1 with k below 10^5,
# 10^6 <= n <= 1.2*10^6, only exponents without a factor up to 5000) near p = 10^12, in one run, so that
# the figures are ratios taken on the same machine at the same time. Each configuration runs ROUNDS times,
# the configurations alternating. The set-up (reading the file, the subsequences, the Legendre and other
# tables, starting the prime generator) is the wall time of a run over a range of 1000 (no prime there
# reaches the kernel's search), taken in every round just before the full run; the medians count. Printed:
# ns per prime of every path with the set-up subtracted and its speed-up over the portable scalar path (and
# over a baseline build, when one is given, both with the set-up subtracted and with it included: whole
# runs, median against median), then -t 1 against -t 0 and -t 8 against eight times -t 1, with the machine's
# core count and load beside them (and the baseline's -t 1 against its -t 0); and whether the factors files
# of a range that has factors are the same on every path (and with a child). The default path is avx2 where
# the processor has AVX2 and FMA, int128 elsewhere on x86-64.
#
# Usage: bench/paths_run.sh [BUILD_DIR] [RANGE]   (defaults: build/native, 10000000)
#   BASELINE=path/to/quorvel       also time that binary (on its default path), e.g. an earlier build
#   BASELINE_REV=commit            build that commit of this repository into build/bench-baseline-quorvel-<commit>
#   ROUNDS=n (default 3)  CHILDREN=0 (skip the child-process part)  PATHS=0 (skip the code paths)
#   CPUS=list                      run every program under taskset -c list (e.g. 12-14)
#   CLOCK=cpu                      time user + system seconds instead of wall seconds (steadier on a shared
#                                  machine for the code paths; the children's ratios need wall time)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/bench/timing.sh"
build=$(cd "${1:-$top/build/native}" && pwd)
range=${2:-10000000}
rounds=${ROUNDS:-3}
quorvel=$build/quorvel/quorvel
[ -x "$quorvel" ] || { echo "no quorvel in $build: build it first" >&2; exit 1; }
work=$top/build/bench-paths
mkdir -p "$work"
cd "$work"
[ -s sieve.txt ] || python3 "$top/bench/make_sieve.py" --seqs 30 --n-min 1000000 --n-max 1200000 sieve.txt

baseline=$(baseline_program quorvel)
pin=""
[ -n "${CPUS:-}" ] && pin="taskset -c $CPUS"

p0=1000000000000
primes_in() { python3 "$top/bench/count_primes.py" "$p0" "$((p0 + $1))"; }  # primes in [p0, p0 + width]

# seconds BINARY WIDTH ENV ARGS...: wall seconds of one run over [p0, p0 + WIDTH] (with CLOCK=cpu, user +
# system seconds).
seconds() {
  local bin=$1 width=$2 env=$3
  shift 3
  rm -f factors.txt checkpoint.txt
  if [ "${CLOCK:-wall}" = cpu ]; then  # from wait4, in microseconds (/usr/bin/time has 10 ms)
    # shellcheck disable=SC2086
    python3 -c 'import os, sys
pid = os.fork()
if pid == 0:
    os.dup2(os.open(os.devnull, os.O_WRONLY), 1)
    os.execvp(sys.argv[1], sys.argv[1:])
_, status, usage = os.wait4(pid, 0)
sys.exit(1) if status != 0 else print(f"{usage.ru_utime + usage.ru_stime:.6f}")' \
      $pin env $env "$bin" -q -i sieve.txt -p $p0 -P $((p0 + width)) "$@"
    return
  fi
  local t0 t1
  t0=$(date +%s.%N)
  # shellcheck disable=SC2086
  $pin env $env "$bin" -q -i sieve.txt -p $p0 -P $((p0 + width)) "$@" > /dev/null
  t1=$(date +%s.%N)
  echo "$t1 - $t0" | bc -l
}
median() { tr ' ' '\n' | grep . | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# The configurations: name|binary|width|environment|arguments.
configs=()
if [ "${PATHS:-1}" != 0 ]; then
  [ -n "$baseline" ] && configs+=("baseline|$baseline|$range|X=1|")
  configs+=("portable|$quorvel|$range|QUORVEL_ARITH=portable|" "int128|$quorvel|$range|QUORVEL_ARITH=int128|")
  grep -qw avx2 /proc/cpuinfo && grep -qw fma /proc/cpuinfo && configs+=("avx2|$quorvel|$range|QUORVEL_ARITH=avx2|")
fi
if [ "${CHILDREN:-1}" != 0 ]; then
  configs+=("t0|$quorvel|$range|X=1|-t 0" "t1|$quorvel|$range|X=1|-t 1" "t8|$quorvel|$((8 * range))|X=1|-t 8")
  [ -n "$baseline" ] && configs+=("base-t0|$baseline|$range|X=1|-t 0" "base-t1|$baseline|$range|X=1|-t 1")
fi

# The factors files of every path on a range that has factors (near 10^12 a short range has none): the same,
# byte for byte.
check_factors() {
  local c name bin width env args first=""
  for c in "${configs[@]}"; do
    IFS='|' read -r name bin width env args <<< "$c"
    [ "$name" = baseline ] || [ "$name" = t0 ] || [ "${name#base-}" != "$name" ] && continue
    rm -f factors.txt checkpoint.txt
    # shellcheck disable=SC2086
    $pin env $env "$bin" -q -i sieve.txt -p 100000000 -P 102000000 $args > /dev/null
    mv factors.txt "check-$name.txt"
    if [ -z "$first" ]; then
      first=$name
    elif [ "$name" = t8 ]; then  # eight children report in their own order: the same set of lines
      cmp -s <(sort "check-$first.txt") <(sort "check-$name.txt") || { echo "FACTORS DIFFER: $name" >&2; return 1; }
    elif ! cmp -s "check-$first.txt" "check-$name.txt"; then
      echo "FACTORS DIFFER: check-$first.txt check-$name.txt" >&2
      return 1
    fi
  done
  local children=""
  [ "${CHILDREN:-1}" != 0 ] && children=" and with -t 1 (the same lines with -t 8)"
  echo "factors on [10^8, 1.02*10^8]: $(wc -l < "check-$first.txt") lines, the same byte for byte on every" \
    "path$children"
}

declare -A times setups
for ((r = 0; r < rounds; r++)); do
  for c in "${configs[@]}"; do
    IFS='|' read -r name bin width env args <<< "$c"
    # shellcheck disable=SC2086
    setups[$name]="${setups[$name]:-} $(seconds "$bin" 1000 "$env" $args)"
    # shellcheck disable=SC2086
    times[$name]="${times[$name]:-} $(seconds "$bin" "$width" "$env" $args)"
  done
done

declare -A ns whole
echo "sieve: $(grep -c '^ABCD' sieve.txt) sequences, $(wc -l < sieve.txt) lines; p from $p0, range $range," \
  "$rounds rounds (medians, ${CLOCK:-wall} time); $(nproc) cores${CPUS:+, runs on cores $CPUS}, load $(cut -d' ' -f1-3 /proc/loadavg)"
for c in "${configs[@]}"; do
  IFS='|' read -r name bin width env args <<< "$c"
  primes=$(primes_in "$width")
  whole[$name]=$(echo "${times[$name]}" | median)
  setup=$(echo "${setups[$name]}" | median)
  sieve=$(echo "${whole[$name]} - $setup" | bc -l)
  ns[$name]=$(echo "$sieve * 1000000000 / $primes" | bc -l)
  printf '%-9s %8.0f ns/prime   (%d primes, run %.2f s = set-up %.3f s + sieving %.2f s; runs:%s; set-ups:%s)\n' \
    "$name" "${ns[$name]}" "$primes" "${whole[$name]}" "$setup" "$sieve" "${times[$name]}" "${setups[$name]}"
done
ratio() { echo "$1 / $2" | bc -l; }
if [ -n "${ns[portable]:-}" ]; then
  for name in baseline int128 avx2; do
    [ -n "${ns[$name]:-}" ] || continue
    line=$(printf '%-9s %.2f times as fast as portable' "$name" "$(ratio "${ns[portable]}" "${ns[$name]}")")
    [ -n "${ns[baseline]:-}" ] && [ "$name" != baseline ] &&
      line="$line, $(printf '%.2f' "$(ratio "${ns[baseline]}" "${ns[$name]}")") times as fast as baseline" &&
      line="$line ($(printf '%.2f' "$(ratio "${whole[baseline]}" "${whole[$name]}")") with the set-up included)"
    echo "$line"
  done
fi
check_factors
if [ -n "${ns[t0]:-}" ]; then
  printf -- '-t 1: %.3f of -t 0 (speed)   -t 8: %.3f of eight times -t 1   (%d cores, load %s)\n' \
    "$(ratio "${ns[t0]}" "${ns[t1]}")" "$(ratio "${ns[t1]}" "$(echo "8 * ${ns[t8]}" | bc -l)")" "$(nproc)" \
    "$(cut -d' ' -f1-3 /proc/loadavg)"
  [ -n "${ns[base-t0]:-}" ] && printf -- '-t 1 of the baseline: %.3f of its -t 0\n' "$(ratio "${ns[base-t0]}" "${ns[base-t1]}")"
fi
