#!/usr/bin/env python3
# Prints the number of primes in [LO, HI] (a segmented sieve; HI up to about 10^14 in seconds), so that the
# benchmarks can turn run times and instruction counts into figures per prime.
import sys


def count_primes(lo, hi):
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
    if lo <= 1:
        seg[0 : 2 - lo] = bytes(2 - lo)
    return sum(seg)


if __name__ == "__main__":
    print(count_primes(int(sys.argv[1]), int(sys.argv[2])))
