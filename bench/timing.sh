# Shared by the sieve benchmark scripts (sourced): the wall time of one run, and the baseline build to compare with.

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

# baseline_program PROGRAM: the program to compare against, BASELINE (a path) or, with BASELINE_REV, PROGRAM
# built once from that revision under build/ (empty when neither is set).
baseline_program() {
  local program=$1
  if [ -n "${BASELINE_REV:-}" ]; then
    local dir=$top/build/bench-baseline-$program-$BASELINE_REV
    if [ ! -x "$dir/$program/$program" ]; then
      rm -rf "$dir" && mkdir -p "$dir/src"
      git -C "$top" archive "$BASELINE_REV" | tar -x -C "$dir/src"
      cmake -S "$dir/src" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_TESTS=OFF -DQV_BENCH=OFF > /dev/null
      cmake --build "$dir" -j 4 --target "$program" > /dev/null
    fi
    echo "$dir/$program/$program"
  else
    echo "${BASELINE:-}"
  fi
}
