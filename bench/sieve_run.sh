#!/usr/bin/env bash
# quorvel on a realistic sieve (base 2, 50 sequences k*2^n-1 with k below 10^5, 10^6 <= n <= 5*10^6, only
# exponents without a factor up to 5000), over a fixed range near p = 10^12, on the scalar and the NEON path
# (natively the NEON path is the portable twin of the vector code). Reports p/sec and primes/sec of the
# sieving alone (a run over a tiny range measures the set-up and is subtracted), then the share of each
# per-prime stage (filter, powers, selection, baby steps, giant steps) from a profile.
#
# Usage: bench/sieve_run.sh [BUILD_DIR] [RANGE]    (defaults: build/native, 20000000)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/bench/timing.sh"
build=$(cd "${1:-$top/build/native}" && pwd)
range=${2:-20000000}
quorvel=$build/quorvel/quorvel
work=$top/build/bench-sieve
mkdir -p "$work"
cd "$work"
[ -x "$quorvel" ] || { echo "no quorvel in $build: build it first" >&2; exit 1; }
[ -s sieve.txt ] || python3 "$top/bench/make_sieve.py" sieve.txt

p0=1000000000000
p1=$((p0 + range))
primes=$(python3 "$top/bench/count_primes.py" "$p0" "$p1")

seconds() { run_seconds "$quorvel" -q -i sieve.txt "$@"; }  # wall seconds of one quorvel run

if [ -z "${PROFILE_ONLY:-}" ]; then
echo "sieve: $(grep -c '^ABCD' sieve.txt) sequences, $(wc -l < sieve.txt) terms; p in [$p0, $p1], $primes primes"
for path in --no-neon --neon; do
  setup=$(seconds -p $p0 -P $((p0 + 1000)) $path)
  total=$(seconds -p $p0 -P $p1 $path)
  sieve=$(echo "$total - $setup" | bc -l)
  printf '%-10s %9.0f p/sec %8.0f primes/sec   (sieving %.1f s, set-up %.1f s)\n' "$path" \
    "$(echo "$range / $sieve" | bc -l)" "$(echo "$primes / $sieve" | bc -l)" "$sieve" "$setup"
done
fi

# Stage shares: inclusive cost of each stage function within the kernel.
profile_range=${PROFILE_RANGE:-200000}
stages="legendre_filter:filter fill_base_powers:powers select_subsequences:selection baby_steps:baby-steps"
for path in --no-neon --neon; do
  kernel=bsgs_search; giant=giant_steps
  if perf stat -x, -e instructions true 2>&1 | grep -q '^[0-9]'; then  # counters work (not in every VM)
    rm -f factors.txt checkpoint.txt
    perf record -q -g -o perf.data "$quorvel" -q -i sieve.txt -p $p0 -P $((p0 + profile_range * 10)) $path > /dev/null
    report=$(perf report -i perf.data --children --stdio 2>/dev/null | grep -v '^#')
    share() { echo "$report" | awk -v f="$1" '$0 ~ ("[[:space:]]" f "(\\(|$)") {gsub("%", "", $1); print $1; exit}'; }
  else
    rm -f factors.txt checkpoint.txt callgrind.out
    valgrind --tool=callgrind --callgrind-out-file=callgrind.out --toggle-collect="$kernel*" \
      "$quorvel" -q -i sieve.txt -p $p0 -P $((p0 + profile_range)) $path > /dev/null 2>&1
    report=$(callgrind_annotate --inclusive=yes callgrind.out 2>/dev/null)
    whole=$(echo "$report" | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1; exit}')
    share() {
      # Inlined pieces are listed under the header they came from: the function's own line is the largest.
      echo "$report" | awk -v f="$1" -v whole="$whole" \
        '$0 ~ (" " f "\\(") || $0 ~ (":" f "\\(") {gsub(",", "", $1); if ($1 + 0 > best) best = $1 + 0}
         END {printf "%.1f", 100 * best / whole}'
    }
  fi
  line="$path stages:"
  for s in $stages; do line="$line ${s#*:} $(share "${s%%:*}")%"; done
  g1=$(share lookup_targets); g2=$(share "$giant")
  line="$line giant-steps ${g2:-0}% (all lookups, giant step 0 included: ${g1:-0}%)"
  echo "$line"
done
