#!/usr/bin/env python3
# Writes a realistic quorvel input: base 2, SEQS sequences k*2^n+c with odd k below 10^5, exponents
# N_MIN..N_MAX, keeping only the exponents whose term has no prime factor up to DEPTH (as in real sieve
# files, which have been sieved before). For each small prime q, n -> 2^n mod q has period ord_q(2), so the
# exponents that q removes from a sequence form one progression n = n0 (mod ord), found by a discrete
# logarithm table per q; one slice assignment per (k, q) clears them.
import argparse
import random


def small_primes(limit):
    sieve = bytearray([1]) * (limit + 1)
    sieve[0:2] = b"\0\0"
    for i in range(2, int(limit ** 0.5) + 1):
        if sieve[i]:
            sieve[i * i :: i] = bytes(len(range(i * i, limit + 1, i)))
    return [i for i in range(3, limit + 1) if sieve[i]]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seqs", type=int, default=50)
    ap.add_argument("--n-min", type=int, default=1000000)
    ap.add_argument("--n-max", type=int, default=5000000)
    ap.add_argument("--depth", type=int, default=5000)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--sign", type=int, default=-1, choices=[-1, 1])
    ap.add_argument("output")
    args = ap.parse_args()
    rng = random.Random(args.seed)
    ks = sorted(rng.sample(range(3, 100000, 2), args.seqs))
    primes = small_primes(args.depth)
    # Discrete logarithms of 2 modulo each small prime, and the order of 2.
    logs = []
    for q in primes:
        table, x, j = {}, 1, 0
        while True:
            table[x] = j
            x = 2 * x % q
            j += 1
            if x == 1:
                break
        logs.append((q, j, table))
    span = args.n_max - args.n_min + 1
    c = args.sign
    total = 0
    with open(args.output, "w") as out:
        for k in ks:
            alive = bytearray([1]) * span
            for q, order, table in logs:
                # k*2^n + c = 0 (mod q)  <=>  2^n = -c/k (mod q)
                target = (-c * pow(k, q - 2, q)) % q
                n0 = table.get(target)
                if n0 is None:
                    continue
                start = (n0 - args.n_min) % order
                alive[start::order] = bytes(len(range(start, span, order)))
            ns = [args.n_min + i for i in range(span) if alive[i]]
            if not ns:
                continue
            out.write("ABCD %u*2^$a%+d [%u]\n" % (k, c, ns[0]))
            out.write("\n".join(str(b - a) for a, b in zip(ns, ns[1:])))
            out.write("\n")
            total += len(ns)
    print("%d terms for %d sequences, no factor up to %d, in %s" % (total, len(ks), args.depth, args.output))


if __name__ == "__main__":
    main()
