# Shared by the sieve benchmark scripts (sourced): the wall time of one run.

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
