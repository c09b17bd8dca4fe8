# Shared by the sieve benchmark scripts (sourced): the primes of a range and the wall time of one run.

# count_primes LO HI: the number of primes in [LO, HI], by a segmented sieve in Python.
count_primes() {
  python3 - "$1" "$2" <<'PY'
import sys
lo, hi = int(sys.argv[1]), int(sys.argv[2])
root = int(hi ** 0.5) + 1
small = bytearray([1]) * (root + 1)
small[0:2] = b"\0\0"
for i in range(2, int(root ** 0.5) + 1):
    if small[i]:
        small[i * i :: i] = bytes(len(range(i * i, root + 1, i)))
seg = bytearray([1]) * (hi - lo + 1)
for q in range(2, root + 1):
    if small[q]:
        start = max(q * q, (lo + q - 1) // q * q)
        seg[start - lo :: q] = bytes(len(range(start - lo, hi - lo + 1, q)))
print(sum(seg))
PY
}

# run_seconds COMMAND...: wall seconds of one run in the current directory, from a fresh start (no factors
# file, no checkpoint); its output goes to run.log.
run_seconds() {
  rm -f factors.txt checkpoint.txt
  local t0 t1
  t0=$(date +%s.%N)
  "$@" > run.log
  t1=$(date +%s.%N)
  echo "$t1 - $t0" | bc -l
}
