// The cache file of Legendre symbol tables ("qv5cache.bin"): a 24-byte header, one 28-byte record per
// table and the tables' words, all 32-bit in native byte order. Loading validates the whole layout against
// the file's length before mapping it, so no file content can make the program read outside it. The file
// knows tables only as plain records; which sequence gets which table is support for legendre.cpp.
#pragma once
#include <cstdint>

struct cache_record {
  uint32_t k;
  int32_t c;
  uint32_t bits;      // table size w in bits
  uint32_t parity;    // parity class 0, 1 or 2
  uint32_t words;     // (w+31)/32+1
  uint32_t offset;    // in words from the start of the data area
  uint32_t checksum;  // wrapping sum of the table's words
};

// One table as the file holds it: its sequence's k and c, its parity class and its size in bits, and its
// words (a bitmap with its stop word, support/bitmap.h: bitmap_words(bits) of them).
struct cache_table {
  uint32_t k;
  int32_t c;
  uint32_t parity;
  uint32_t bits;
  const uint32_t *words;
};

// Opens and validates a cache file: 0 when it cannot be opened, 1 when it is open (every other outcome is
// fatal).
int load_cache_file(const char *name);
// Writes the tables to the file, through a temporary file renamed over it (support/replace_file.h), because
// other processes in the same directory may have the old one mapped. False, after a warning, when the file
// could not be created or put in place (the old one stays); a failed write is fatal.
bool write_cache_file(const char *name, const cache_table *tables, uint32_t count);

// While a cache file is open: the table for the sequence k, c of parity class parity with bits bits (its
// size computed from the sequence), or null when the file holds none. Fatal on a record of that sequence
// with another bit count or with a bad checksum; sequence names it in those messages. owned is set when the
// table was read into allocated memory rather than mapped.
uint32_t *cache_find_table(uint32_t k, int32_t c, uint32_t parity, uint32_t bits, const char *sequence, bool *owned);
bool cache_is_open();
// Off: tables are read into memory instead of mapped (the path taken when mapping fails).
extern bool cache_mmap_enabled;
// Closes the file and frees its records; returns the number of tables taken from it.
uint32_t cache_close();
