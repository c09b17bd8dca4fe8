// The Legendre table cache file. Every size is taken from the file in 64 bits and checked against the
// file's length before anything is mapped or read, so a truncated or edited file is refused with a message
// instead of a SIGBUS. A new file is written beside the old one and renamed over it, because other
// processes in the same directory may have the old one mapped.
#include "quorvel/legendre_cache.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "quorvel/legendre.h"
#include "quorvel/sequences.h"
#include "support/alloc.h"
#include "support/files.h"
#include "support/output.h"
#include "support/settings.h"

bool cache_mmap_enabled = true;

namespace {

constexpr uint32_t cache_magic = 0x44332211;
constexpr uint32_t cache_version = 1;
constexpr uint32_t header_bytes = 24;
constexpr uint32_t record_bytes = 28;
static_assert(sizeof(cache_record) == record_bytes, "cache records are 28 bytes");

struct cache_state {
  FILE *file = nullptr;
  const char *name = nullptr;
  uint32_t count = 0;
  cache_record *records = nullptr;
  uint64_t data_offset = 0;  // bytes from the start of the file
  uint32_t loaded = 0;
  const uint8_t *map = nullptr;  // none when the file is read instead
};
cache_state cache_file;

void read_words(void *into, size_t count, size_t size) {
  if (count > 0 && fread(into, size, count, cache_file.file) != count)
    error("Failed read from cache file `%s'.", cache_file.name);
}

uint32_t read_field() {
  uint32_t word;
  read_words(&word, 1, 4);
  return word;
}

[[noreturn]] void incompatible(const char *why) { error("Incompatible (%s) cache file `%s'.", why, cache_file.name); }

// A record names its sequence the way sequence_name does, from its own k and c.
std::string record_name(const cache_record &r) {
  char text[64];
  if (dual_opt)
    snprintf(text, sizeof text, "%u^n%c%u", b_term, r.c < 1 ? '-' : '+', r.k);
  else
    snprintf(text, sizeof text, "%u*%u^n%+d", r.k, b_term, r.c);
  return text;
}

uint32_t word_sum(const uint32_t *t, uint64_t words) {
  uint32_t sum = 0;
  for (uint64_t j = 0; j < words; j++) sum += t[j];
  return sum;
}

}  // namespace

int load_cache_file(const char *name) {
  FILE *f = fopen(name, "rb");
  if (f == nullptr) return 0;
  cache_file = cache_state();
  cache_file.file = f;
  cache_file.name = name;

  uint32_t magic = read_field();
  if (magic == 0x11223344 || magic == 0x22114433 || magic == 0x33441122) incompatible("wrong byte order");
  if (magic != cache_magic) error("Unrecognised cache file `%s'.", name);
  if (read_field() != cache_version) incompatible("wrong version");
  if (read_field() != b_term) incompatible("wrong base");
  if (read_field() != 4) incompatible("wrong width");
  if (read_field() != record_bytes) incompatible("wrong alignment");
  uint32_t count = read_field();
  report(0, "Opening version %u cache file `%s'...", cache_version, name);

  struct stat st;
  if (fstat(fileno(f), &st) != 0) error("Failed read from cache file `%s'.", name);
  auto length = static_cast<uint64_t>(st.st_size);
  uint64_t data_offset = header_bytes + static_cast<uint64_t>(record_bytes) * count;
  if (length < data_offset) error("Failed read from cache file `%s'.", name);
  if (static_cast<uint64_t>(count) * record_bytes > SIZE_MAX) error("malloc failed.");
  cache_file.records = static_cast<cache_record *>(safe_malloc(static_cast<size_t>(count) * record_bytes));
  read_words(cache_file.records, count, record_bytes);
  cache_file.count = count;
  cache_file.data_offset = data_offset;

  uint64_t data_words = 0;
  for (uint32_t r = 0; r < count; r++) data_words += cache_file.records[r].words;
  for (uint32_t r = 0; r < count; r++) {
    const cache_record &rec = cache_file.records[r];
    if (rec.words != legendre_words(rec.bits) || static_cast<uint64_t>(rec.offset) + rec.words > data_words)
      error("Invalid record for %s in `%s'.", record_name(rec).c_str(), name);
  }
  uint64_t needed = data_offset + 4 * data_words;
  if (length < needed) error("Failed read from cache file `%s'.", name);

  void *map = MAP_FAILED;
  if (cache_mmap_enabled && needed <= SIZE_MAX)
    map = mmap(nullptr, static_cast<size_t>(needed), PROT_READ, MAP_PRIVATE, fileno(f), 0);
  if (map == MAP_FAILED)
    warning("Failed to mmap() cache file `%s', will use malloc() instead.", name);
  else
    cache_file.map = static_cast<const uint8_t *>(map);
  return 1;
}

bool cache_is_open() { return cache_file.file != nullptr; }

uint32_t *cache_find_table(uint32_t i, uint32_t bits, uint32_t parity, bool *owned) {
  const seq_t &s = SEQ[i];
  const cache_record *found = nullptr;
  bool other_size = false;
  // Two sequences with the same k, c and class can still differ in size (a generalised Fermat table
  // beside an ordinary one), so the size is part of the match; only a file with no record of the
  // right size for them is refused.
  for (uint32_t r = 0; r < cache_file.count && found == nullptr; r++) {
    const cache_record &rec = cache_file.records[r];
    if (rec.k != s.k || rec.c != s.c || rec.parity != parity) continue;
    if (rec.bits == bits)
      found = &rec;
    else
      other_size = true;
  }
  if (found == nullptr) {
    if (other_size) error("Invalid record for %s in `%s'.", sequence_name(i), cache_file.name);
    return nullptr;
  }

  uint32_t *table;
  if (cache_file.map != nullptr) {
    // The tables are only ever read; the mapping is read-only.
    table = const_cast<uint32_t *>(
        reinterpret_cast<const uint32_t *>(cache_file.map + cache_file.data_offset + 4ull * found->offset));
    *owned = false;
  } else {
    auto at = static_cast<off_t>(cache_file.data_offset + 4ull * found->offset);
    if (fseeko(cache_file.file, at, SEEK_SET) != 0) error("Seek failed in cache file `%s'.", cache_file.name);
    table = static_cast<uint32_t *>(safe_malloc(static_cast<size_t>(found->words) * 4));
    read_words(table, found->words, 4);
    *owned = true;
  }
  if (word_sum(table, found->words) != found->checksum)
    error("Bad checksum for %s in `%s'.", sequence_name(i), cache_file.name);
  cache_file.loaded++;
  return table;
}

uint32_t cache_close() {
  uint32_t loaded = cache_file.loaded;
  safe_fclose(cache_file.file, cache_file.name);
  safe_free(cache_file.records);
  cache_file.file = nullptr;
  cache_file.records = nullptr;
  cache_file.count = 0;
  return loaded;  // the mapping stays: attached tables live in it
}

void save_cache_file(const char *name) {
  std::string temp = std::string(name) + "." + std::to_string(getpid()) + ".tmp";
  FILE *f = fopen(temp.c_str(), "wb");
  if (f == nullptr) {
    warning("Cannot create cache file `%s'.", name);
    return;
  }
  bool ok = true;
  auto put = [&](const void *data, size_t size, size_t count) {
    if (ok && count > 0 && fwrite(data, size, count, f) != count) ok = false;
  };
  uint32_t header[6] = {cache_magic, cache_version, b_term, 4, record_bytes, seq_count};
  put(header, 4, 6);
  uint64_t offset = 0;
  for (uint32_t i = 0; i < seq_count; i++) {
    uint64_t words = legendre_words(SEQ[i].legendre_bits);
    if (offset > UINT32_MAX) ok = false;  // the format cannot address it
    cache_record rec = {SEQ[i].k,
                        SEQ[i].c,
                        SEQ[i].legendre_bits,
                        seq_parity(i),
                        static_cast<uint32_t>(words),
                        static_cast<uint32_t>(offset),
                        word_sum(SEQ[i].legendre_map, words)};
    put(&rec, record_bytes, 1);
    offset += words;
  }
  for (uint32_t i = 0; i < seq_count; i++)
    put(SEQ[i].legendre_map, 4, static_cast<size_t>(legendre_words(SEQ[i].legendre_bits)));
  if (!ok || fflush(f) != 0 || ferror(f)) {
    fclose(f);
    remove(temp.c_str());
    error("Failed write to cache file `%s'.", name);
  }
  // A file that did not close cleanly may be incomplete: keep the old one and the tables in memory.
  if (fclose(f) != 0) {
    warning("Problem closing cache file `%s'.", name);
    remove(temp.c_str());
    return;
  }
  if (rename(temp.c_str(), name) != 0) {
    warning("Cannot create cache file `%s'.", name);
    remove(temp.c_str());
    return;
  }
  report(1, "Wrote %u Legendre symbol lookup tables to version %u cache file `%s'.", seq_count, cache_version,
         name);

  free_legendre_tables();
  if (load_cache_file(name) == 0) error("Failed to reload cache file `%s'.", name);
  for (uint32_t i = 0; i < seq_count; i++) {
    bool owned = false;
    uint32_t bits = SEQ[i].legendre_bits;
    uint32_t *t = cache_find_table(i, bits, seq_parity(i), &owned);
    if (t == nullptr) error("Failed to reload table for %s from `%s'.", sequence_name(i), name);
    set_legendre_table(i, t, bits, owned);
  }
  uint32_t loaded = cache_close();
  report(1, "Loaded Legendre symbol lookup tables for %u sequences from `%s'.", loaded, name);
}
