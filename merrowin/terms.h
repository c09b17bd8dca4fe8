// merrowin's terms n*b^n+c, one base b (b_term) for the whole sieve: two lists of exponents, list 0 for
// c = -1 (Woodall) and list 1 for c = +1 (Cullen). After build_term_tables each list is sorted, gaps wider
// than the dummy threshold are split by dummy entries (never reported, written or counted), and G holds the
// gap index of every step, so that the kernel moves from one exponent to the next lower one by one table
// power b^(gmul*(G[j]+1)). Entry j of a list keeps index j for the whole run.
#pragma once
#include <cstdint>

constexpr int32_t list_sign[2] = {-1, +1};
constexpr uint32_t max_list_entries = 2147483647;  // per list, dummy entries included

extern uint32_t *N[2];           // exponents; sorted after build_term_tables
extern uint32_t ncount[2];       // real terms (read, not removed by -k); not lowered by factors found
extern uint32_t tcount[2];       // entries of N, dummies included
extern uint32_t *G[2];           // tcount-1 gap indices: (N[j+1] - N[j]) / gmul - 1
extern uint32_t gmul;            // gcd of the differences of neighbours, over both lists
extern uint32_t gmax;            // largest gap index
extern uint32_t *eliminated[2];  // bit per entry: a dummy term, or a term with a factor found

// The filter every term read passes (-n, -N, -C, -W); appends n to the list of sign c.
void add_term(uint32_t n, int32_t c);
// Replaces list i by its first count entries (after -k has dropped terms).
void set_list_length(int list, uint32_t count);
// Sorts and checks the lists (each empty or with at least 4 terms, no duplicates) and finds gmul; afterwards
// n_min and n_max are the smallest and largest exponents present. Allocates nothing.
void sort_term_lists();
// After sort_term_lists (and the range check): adds the dummy terms, builds G, gmax, tcount and the
// eliminated bitmaps. Fatal, before any allocation, when a list would exceed max_list_entries or the tables
// the memory this process can have.
void build_term_tables();
// Dummy threshold D for the lists as they are (sorted, gmul known): -d, or the automatic one.
uint32_t dummy_threshold();

// "n*b^n+c" in a static buffer that the next call overwrites.
const char *term_name(uint32_t n, int32_t c);
// "+1", "-1" or "+/-1" for the lists present.
const char *sign_text();
uint32_t total_terms();  // ncount[0] + ncount[1]

// Releases the lists (tests build several sieves in one process).
void free_term_tables();
