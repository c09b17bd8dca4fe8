// A term file of either sieve as one structure: quorvel's ABCD and dat files, merrowin's ABC files, read
// with the programs' own readers, and written back in the form they came in.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum class term_format { abcd, dat, abc };
enum class term_form { standard, dual, cullen_woodall };  // k*b^n+c, b^n+c*k, n*b^n+c
enum class abc_header { general, fixed_sign, line_sign };  // ABC $a*$b^$a$c, ABC $a*B^$a+1, ABC $a*B^$a$b

// One sequence of an ABCD or dat file, or one list of an ABC file (k unused: the terms are n*b^n+c).
struct term_sequence {
  uint32_t k;
  int32_t c;                 // +1 or -1
  std::vector<uint32_t> n;   // increasing, no repeats
};

struct term_file {
  term_format format = term_format::abcd;
  uint32_t base = 0;
  bool dual = false;                     // ABCD: every sequence is b^n+c*k
  abc_header header = abc_header::line_sign;
  std::vector<term_sequence> seqs;       // ABC: the Woodall list before the Cullen list, each when present
  uint64_t sieved_to = 0;                // the "Sieved to" depth, 0 when the file names none
  std::vector<std::string> dat_preamble; // dat: the lines before the first "k=" (the reader skips them)

  term_form form() const;
  uint64_t terms() const;
  // The bound every p of a sieve run must exceed: quorvel max(k_max, 720), merrowin max(n_max, b).
  uint64_t sieve_floor() const;
};

// From the first data line: "ABCD ..." ABCD, "ABC ..." ABC, anything else dat. A file that cannot be read
// ends the program.
term_format detect_term_format(const char *path);

// Reads the file with the reader of its format; dat_sign (+1 or -1) is the sign of a dat file's terms.
// Every refusal of the reader ends the program with its message.
term_file read_term_file(const char *path, int32_t dat_sign);

// Writes the file whole (through a temporary file renamed over path): ABCD with a header per sequence and
// its first exponent, then differences, the depth in the first header; dat with its preamble (or the depth
// as its first line), "k=" lines, the first exponent and "+" differences; ABC in its header form. Sequences
// without terms are left out.
void write_term_file(const term_file &f, const char *path);

// "3*2^n+1", "2^n-5", "n*2^n+1": for messages.
std::string sequence_text(const term_file &f, const term_sequence &s);
