// Writes a realistic merrowin input for the benchmark: the terms n*2^n+1 and n*2^n-1, N_MIN <= n <= N_MAX,
// that have no prime factor below DEPTH (real sieve files have been sieved before), as an ABC file
// "Sieved to DEPTH". For each prime q the exponents walk n with y = 2^-n mod q (halving per step) and
// t = n mod q: q divides n*2^n-1 when t = y, and n*2^n+1 when t = q - y. (10^6 exponents to depth 10^6:
// about three minutes, 2 ns per prime and exponent.)
//
// Usage: cw_presieve N_MIN N_MAX DEPTH FILE
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char **argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: %s N_MIN N_MAX DEPTH FILE\n", argv[0]);
    return 2;
  }
  const uint32_t n_min = static_cast<uint32_t>(strtoul(argv[1], nullptr, 0));
  const uint32_t n_max = static_cast<uint32_t>(strtoul(argv[2], nullptr, 0));
  const uint32_t depth = static_cast<uint32_t>(strtoul(argv[3], nullptr, 0));
  const uint32_t span = n_max - n_min + 1;
  std::vector<uint8_t> alive[2] = {std::vector<uint8_t>(span, 1), std::vector<uint8_t>(span, 1)};
  std::vector<uint8_t> composite(depth + 1, 0);
  uint8_t *minus = alive[0].data(), *plus = alive[1].data();
  for (uint32_t q = 3; q <= depth; q += 2) {
    if (composite[q]) continue;
    for (uint64_t m = uint64_t{q} * q; m <= depth; m += 2 * q) composite[m] = 1;
    const uint32_t half = (q + 1) / 2;
    uint64_t r = 1, base = half;  // y = 2^-n_min mod q
    for (uint32_t e = n_min; e != 0; e >>= 1) {
      if (e & 1) r = r * base % q;
      base = base * base % q;
    }
    uint32_t y = static_cast<uint32_t>(r), t = n_min % q;
    for (uint32_t j = 0; j < span; j++) {
      minus[j] &= t != y;
      plus[j] &= t != q - y;
      y = (y >> 1) + (-(y & 1) & half);
      t = t + 1 == q ? 0 : t + 1;
    }
  }
  FILE *f = fopen(argv[4], "w");
  if (f == nullptr) return 1;
  fprintf(f, "ABC $a*2^$a$b // Sieved to %u\n", depth);
  size_t count = 0;
  for (uint32_t j = 0; j < span; j++)
    for (int i = 0; i < 2; i++)
      if (alive[i][j]) {
        fprintf(f, "%u %+d\n", n_min + j, i == 0 ? -1 : 1);
        count++;
      }
  fclose(f);
  printf("%zu terms\n", count);
  return 0;
}
