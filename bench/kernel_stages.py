#!/usr/bin/env python3
# Where quorvel's kernel spends its time, against what its operations cost alone. On a sieve it writes itself
# (30 base-2 sequences k*2^n-1, 10^6 <= n <= 1.2*10^6, no factor up to 10^4: about 780000 terms, Q = 60, 666
# subsequences, 8192 hash slots) over a range just above p = 10^12 it prints, for the scalar and the vector
# path:
#  - ns per prime of the sieving alone (a run over a tiny range measures the set-up and is subtracted);
#  - per kernel stage, ns per prime and operations per prime from the kernel's own timers and counters
#    (QUORVEL_KERNEL_STATS), the floor: the operations times the cost of one such operation at the machine's
#    best on that path's arithmetic, measured in this run by bench/mod64_bench and bench/bsgs_bench (vector
#    lanes at full width where the path has them, exponentiations as if enough values filled every lane; the
#    filter enters at its measured time), and measured / floor;
#  - the prime generator's share of a run, from bench/prime_sieve_bench;
#  - with --base OLD: the same for another quorvel (before/after, runs alternated, as ratios), and whether
#    the factors files are the same byte for byte;
#  - with an ARM build: guest instructions per prime under qemu-arm (cortex-a15), set-up subtracted, counted
#    by the plugin bench/qemu_insn_count.cpp, and the factors under qemu against the native ones.
# Times are the fastest of the rounds (on a shared machine others' load only adds time); the before/after
# ratios are per round. Each path's floor is priced on its own arithmetic: the scalar path's scaled steps, the
# vector path's NEON twin, the default (fast) path's AVX2 loops where the processor has them. On x86-64 the
# vector path runs the portable twin of the NEON code: its times say nothing about NEON.
#
# Usage: bench/kernel_stages.py [--build build/native] [--arm-build build/arm] [--base OLD_NATIVE_QUORVEL]
#          [--base-arm OLD_ARM_QUORVEL] [--range N] [--arm-range N] [--rounds N] [--paths=--no-neon,--neon,default]
import argparse
import json
import os
import subprocess
import sys
import time

top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(top, "bench"))
from count_primes import count_primes  # noqa: E402

P0 = 10**12
SETUP_RANGE = 1000
# A range with factors for the byte-for-byte comparison (near 10^12 a short range has none).
CHECK_P0, CHECK_RANGE, CHECK_RANGE_ARM = 10**8, 2 * 10**6, 2 * 10**5
PATHS = ["--no-neon", "--neon"]  # --paths may add "default" (the path quorvel picks itself: on x86-64 the fast one)
STAGES = ["filter", "base_powers", "single_pows", "order_table", "residue_pows", "targets", "baby_powers",
          "hash_reset", "hash_insert", "lookups", "giant_mul"]


def run_quorvel(cmd, lo, hi, path, env=None, factors="factors.txt"):
    for f in (factors, "checkpoint.txt"):
        if os.path.exists(f):
            os.remove(f)
    t0 = time.perf_counter()
    flags = [] if path == "default" else [path]
    subprocess.run(cmd + ["-q", "-i", "sieve.txt", "-f", factors, "-p", str(lo), "-P", str(hi)] + flags,
                   stdout=subprocess.DEVNULL, check=True, env=env)
    seconds = time.perf_counter() - t0
    with open(factors, "rb") if os.path.exists(factors) else open(os.devnull, "rb") as f:
        return seconds, f.read()


def sieving_ns_per_prime(cmd, path, rng, primes):
    setup, _ = run_quorvel(cmd, P0, P0 + SETUP_RANGE, path)
    total, factors = run_quorvel(cmd, P0, P0 + rng, path)
    return (total - setup) * 1e9 / primes, factors


def kernel_stats(cmd, path, rng):
    """Per stage (ns, ops, extra) per prime from the kernel's own timers, or None without them."""
    env = dict(os.environ, QUORVEL_KERNEL_STATS="stats.txt")
    if os.path.exists("stats.txt"):
        os.remove("stats.txt")
    run_quorvel(cmd, P0, P0 + rng, path, env=env)
    if not os.path.exists("stats.txt"):
        return None  # a quorvel without the timers
    primes, stages = 0, {}
    for line in open("stats.txt"):
        w = line.split()
        if w[0] == "run":
            primes = int(w[3])
        elif w[0] == "stage":
            stages[w[1]] = (float(w[3]) / primes, int(w[5]) / primes, int(w[7]) / primes)
    return stages


def stage_total(stages):
    return sum(v[0] for v in stages.values()) if stages else 0.0


def google_bench(binary, pattern, repetitions=5):
    # The fastest of a few repetitions: on a shared machine the others' load only ever adds time.
    cmd = [binary, "--benchmark_filter=" + pattern, "--benchmark_format=json",
           "--benchmark_repetitions=%d" % repetitions]
    out = subprocess.run(cmd, capture_output=True, text=True, check=True).stdout
    best = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type", "iteration") == "iteration" and (b["name"] not in best or
                                                              b["real_time"] < best[b["name"]]["real_time"]):
            best[b["name"]] = b
    return best


def operation_costs(build):
    """The cost of one operation of each kind the kernel runs, per arithmetic: the scalar path's ("scalar"), the
    vector path's ("neon": on x86-64 its portable twin) and, where the processor has AVX2 with FMA, the fast
    path's ("avx2"). Each kind at its best: streams and vector lanes at full width, exponentiations with
    enough independent values to fill every lane (so a dependent chain, like the order table's, is priced as if
    it could be batched with others)."""
    m = google_bench(os.path.join(build, "bench", "mod64_bench"),
                     "bm_smod64_vec_mul_const/40|bm_mulmod64_chain/40|bm_smod64_vec_pow/40|bm_smod64_powers/40|"
                     "bm_smod64_neon_vec_mul_const/40|bm_smod64_neon_vec_pow/40|bm_smod64_neon_powers/40|"
                     "bm_avx2_vec_mul_const/40|bm_avx2_powers/40|bm_avx2_vec_pow/40/64")
    h = google_bench(os.path.join(build, "bench", "bsgs_bench"), "bm_hash_insert|bm_lookup")
    ns = 1e9  # Google Benchmark writes inverted rates in seconds

    def per(name, counter="ns_per_element"):
        b = m.get(name)
        return None if b is None or b.get("error_occurred") else b[counter] * ns

    table = {"insert": h["bm_hash_insert"]["ns_per_insert"] * ns, "lookup": h["bm_lookup"]["ns_per_lookup"] * ns,
             "mulmod": per("bm_mulmod64_chain/40")}
    costs = {
        "scalar": dict(table, stream=per("bm_smod64_vec_mul_const/40"), powers=per("bm_smod64_powers/40"),
                       pow=per("bm_smod64_vec_pow/40", "ns_per_mul")),
        "neon": dict(table, stream=per("bm_smod64_neon_vec_mul_const/40"), powers=per("bm_smod64_neon_powers/40"),
                     pow=per("bm_smod64_neon_vec_pow/40", "ns_per_mul")),
    }
    if per("bm_avx2_vec_mul_const/40") is not None:
        costs["avx2"] = dict(table, stream=per("bm_avx2_vec_mul_const/40"), powers=per("bm_avx2_powers/40"),
                             pow=per("bm_avx2_vec_pow/40/64", "ns_per_mul"))
    return costs


def path_costs(costs, path):
    # The default path on x86-64 is the fast one: its AVX2 loops where the processor has them.
    return {"--no-neon": costs["scalar"], "--neon": costs["neon"]}.get(path, costs.get("avx2", costs["scalar"]))


def stage_floor(name, ns, ops, extra, c):
    """A stage's floor: its operation counts (QUORVEL_KERNEL_STATS) times the cost of each operation at its
    best; the filter enters at its measured time, and clearing hash slots is priced inside the inserts."""
    return {
        "filter": ns,
        "base_powers": ops * c["powers"],
        "single_pows": ops * c["pow"],
        "order_table": ops * c["pow"],
        "residue_pows": ops * c["pow"],
        "targets": ops * c["stream"] + extra * c["mulmod"],
        "baby_powers": ops * c["powers"],
        "hash_reset": 0.0,
        "hash_insert": ops * c["insert"],
        "lookups": ops * c["lookup"],
        "giant_mul": ops * c["stream"],
    }[name]


def generator_ns_per_prime(build):
    b = google_bench(os.path.join(build, "bench", "prime_sieve_bench"), "^generator/0")
    return 1e9 / b["generator/0/real_time"]["primes/s"]


def qemu_cmd(arm_build, plugin, out):
    lib = os.path.join(top, ".deps", "armhf-sysroot", "usr", "lib", "arm-linux-gnueabihf")
    return ["qemu-arm", "-cpu", "cortex-a15", "-L", "/usr/arm-linux-gnueabihf", "-E", "LD_LIBRARY_PATH=" + lib,
            "-plugin", plugin + ",outfile=" + out]


def guest_insns(qemu, binary, lo, hi, path):
    out = qemu[-1].split("outfile=")[1]
    if os.path.exists(out):
        os.remove(out)
    _, factors = run_quorvel(qemu + [binary], lo, hi, path)
    lines = open(out).read().split()
    if len(lines) != 2:
        sys.exit("plugin wrote %r: expected one count" % lines)
    return int(lines[1]), factors


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(top, "build", "native"))
    ap.add_argument("--arm-build", default=os.path.join(top, "build", "arm"))
    ap.add_argument("--base", help="another native quorvel to compare with")
    ap.add_argument("--base-arm", help="another ARM quorvel to compare with")
    ap.add_argument("--range", type=int, default=3 * 10**6)
    ap.add_argument("--arm-range", type=int, default=10**6)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--paths", default=",".join(PATHS), help="code paths, e.g. --paths=--no-neon,--neon,default")
    args = ap.parse_args()
    # The runs take place in build/bench-kernel: paths given relative to the caller's directory must not move.
    for name in ("build", "arm_build", "base", "base_arm"):
        if getattr(args, name):
            setattr(args, name, os.path.abspath(getattr(args, name)))
    paths = args.paths.split(",")
    build = os.path.abspath(args.build)
    quorvel = os.path.join(build, "quorvel", "quorvel")
    work = os.path.join(top, "build", "bench-kernel")
    os.makedirs(work, exist_ok=True)
    os.chdir(work)
    if not os.path.exists("sieve.txt"):
        subprocess.run([sys.executable, os.path.join(top, "bench", "make_sieve.py"), "--seqs", "30", "--n-min",
                        "1000000", "--n-max", "1200000", "--depth", "10000", "sieve.txt"], check=True)
    primes = count_primes(P0, P0 + args.range) - count_primes(P0, P0 + SETUP_RANGE)
    print("sieve: %s; p in [%d, %d], %d primes beyond the set-up range" %
          (open("sieve.txt").read().count("ABCD"), P0, P0 + args.range, primes))
    bins = [("after", [quorvel])] + ([("before", [os.path.abspath(args.base)])] if args.base else [])

    costs = operation_costs(build)
    for arith, c in costs.items():
        print("operation costs (ns), %s: " % arith + ", ".join("%s %.3f" % kv for kv in sorted(c.items())))
    gen = generator_ns_per_prime(build)

    identical = True
    for path in paths:
        print("\n== %s ==" % path)
        times = {name: [] for name, _ in bins}
        factors = {}
        for _ in range(args.rounds):  # alternated, so that a load change hits both alike
            for name, cmd in bins:
                ns, f = sieving_ns_per_prime(cmd, path, args.range, primes)
                times[name].append(ns)
                factors[name] = f
        # The fastest round of each (load from others only adds time); the ratios are per round.
        measured = {name: min(t) for name, t in times.items()}
        stats = {}
        for _ in range(args.rounds):
            for name, cmd in bins:
                st = kernel_stats(cmd, path, args.range)
                if st is not None and (name not in stats or stage_total(st) < stage_total(stats[name])):
                    stats[name] = st
        check = {name: run_quorvel(cmd, CHECK_P0, CHECK_P0 + CHECK_RANGE, path)[1] for name, cmd in bins}
        factors_native = check["after"]
        if path == paths[0]:
            scalar_check = factors_native
        elif factors_native != scalar_check:
            identical = False
            print("FACTORS DIFFER between %s and %s" % (paths[0], path))
        if args.base:
            same = factors["before"] == factors["after"] and check["before"] == check["after"]
            identical &= same
            ratios = [b / a for a, b in zip(times["after"], times["before"])]
            print("factors before/after: %s (%d lines in the check range [%d, %d])" %
                  ("identical" if same else "DIFFERENT", check["after"].count(b"\n"), CHECK_P0,
                   CHECK_P0 + CHECK_RANGE))
            print("ns per prime: before %.0f, after %.0f; before/after per round %s" %
                  (measured["before"], measured["after"], " ".join("%.3f" % r for r in ratios)))
        else:
            print("ns per prime: %.0f" % measured["after"])
        after = stats["after"]
        before = stats.get("before")  # None for a quorvel without the timers
        c = path_costs(costs, path)
        print("%-13s %10s %10s %10s %7s %9s %9s" % ("stage", "before ns", "after ns", "floor ns", "ratio", "ops/p",
                                                    "extra/p"))
        total_floor = total_after = total_before = 0.0
        for s in STAGES:
            ns, ops, extra = after[s]
            floor = stage_floor(s, ns, ops, extra, c)
            b = before[s][0] if before else float("nan")
            total_floor += floor
            total_after += ns
            total_before += b
            print("%-13s %10.0f %10.0f %10.0f %7s %9.1f %9.1f" %
                  (s, b, ns, floor, "%.2f" % (ns / floor) if floor > 0 else "-", ops, extra))
        print("%-13s %10.0f %10.0f %10.0f %7.2f" % ("stages", total_before, total_after, total_floor,
                                                    total_after / total_floor))
        print("measured / floor: %.2f (run without timers: %.0f ns per prime against a floor of %.0f)" %
              (measured["after"] / total_floor, measured["after"], total_floor))
        print("prime generator: %.1f ns per prime, %.2f%% of the run" % (gen, 100 * gen / measured["after"]))

    arm_quorvel = os.path.join(os.path.abspath(args.arm_build), "quorvel", "quorvel")
    plugin = os.path.join(build, "bench", "libqemu_insn_count.so")
    if os.path.exists(arm_quorvel) and os.path.exists(plugin):
        print("\n== ARM under qemu-arm: guest instructions per prime (set-up subtracted) ==")
        qemu = qemu_cmd(args.arm_build, plugin, os.path.join(work, "insns.txt"))
        arm_bins = [("after", arm_quorvel)] + ([("before", os.path.abspath(args.base_arm))] if args.base_arm else [])
        arm_primes = count_primes(P0, P0 + args.arm_range) - count_primes(P0, P0 + SETUP_RANGE)
        arm_identical = True
        for path in [x for x in paths if x != "default"]:
            per = {}
            for name, binary in arm_bins:
                setup, _ = guest_insns(qemu, binary, P0, P0 + SETUP_RANGE, path)
                total, _ = guest_insns(qemu, binary, P0, P0 + args.arm_range, path)
                per[name] = (total - setup) / arm_primes
                _, f = guest_insns(qemu, binary, CHECK_P0, CHECK_P0 + CHECK_RANGE_ARM, path)
                native = run_quorvel([quorvel], CHECK_P0, CHECK_P0 + CHECK_RANGE_ARM, path)[1]
                if f != native:
                    identical = arm_identical = False
                    print("FACTORS DIFFER under qemu-arm (%s, %s)" % (name, path))
            line = "%-10s after %.0f" % (path, per["after"])
            if "before" in per:
                line += ", before %.0f: %.1f%% fewer" % (per["before"], 100 * (1 - per["after"] / per["before"]))
            print(line + " (%d primes)" % arm_primes)
        print("factors under qemu-arm: %s to the native ones in [%d, %d]" %
              ("identical" if arm_identical else "NOT identical", CHECK_P0, CHECK_P0 + CHECK_RANGE_ARM))
    return 0 if identical else 1


if __name__ == "__main__":
    sys.exit(main())
