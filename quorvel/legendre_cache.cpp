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

#include "quorvel/sequences.h"
#include "support/alloc.h"
#include "support/bitmap.h"
#include "support/files.h"
#include "support/output.h"
#include "support/replace_file.h"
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
    if (rec.words != bitmap_words(rec.bits) || static_cast<uint64_t>(rec.offset) + rec.words > data_words)
      error("Invalid record for %s in `%s'.", sequence_name(rec.k, rec.c), name);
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

uint32_t *cache_find_table(uint32_t k, int32_t c, uint32_t parity, uint32_t bits, const char *sequence, bool *owned) {
  const cache_record *found = nullptr;
  bool other_size = false;
  // Two sequences with the same k, c and class can still differ in size (a generalised Fermat table
  // beside an ordinary one), so the size is part of the match; only a file with no record of the
  // right size for them is refused.
  for (uint32_t r = 0; r < cache_file.count && found == nullptr; r++) {
    const cache_record &rec = cache_file.records[r];
    if (rec.k != k || rec.c != c || rec.parity != parity) continue;
    if (rec.bits == bits)
      found = &rec;
    else
      other_size = true;
  }
  if (found == nullptr) {
    if (other_size) error("Invalid record for %s in `%s'.", sequence, cache_file.name);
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
    error("Bad checksum for %s in `%s'.", sequence, cache_file.name);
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

bool write_cache_file(const char *name, const cache_table *tables, uint32_t count) {
  FILE *f = safe_fopen(replacement_name(name).c_str(), "wb", nullptr);
  if (f == nullptr) {
    warning("Cannot create cache file `%s'.", name);
    return false;
  }
  bool ok = true;
  auto put = [&](const void *data, size_t size, size_t n) {
    if (ok && n > 0 && fwrite(data, size, n, f) != n) ok = false;
  };
  uint32_t header[6] = {cache_magic, cache_version, b_term, 4, record_bytes, count};
  put(header, 4, 6);
  uint64_t offset = 0;
  for (uint32_t i = 0; i < count; i++) {
    const cache_table &t = tables[i];
    uint64_t words = bitmap_words(t.bits);
    if (offset > UINT32_MAX) ok = false;  // the format cannot address it
    cache_record rec = {t.k, t.c, t.bits, t.parity, static_cast<uint32_t>(words), static_cast<uint32_t>(offset),
                        word_sum(t.words, words)};
    put(&rec, record_bytes, 1);
    offset += words;
  }
  for (uint32_t i = 0; i < count; i++) put(tables[i].words, 4, static_cast<size_t>(bitmap_words(tables[i].bits)));
  if (!ok || fflush(f) != 0 || ferror(f)) {
    abandon_replacement(f, name);
    error("Failed write to cache file `%s'.", name);
  }
  // A file that did not reach the disk whole may be incomplete: the old one and the tables in memory stay.
  if (!commit_replacement(f, name)) {
    warning("Problem closing cache file `%s'.", name);
    return false;
  }
  report(1, "Wrote %u Legendre symbol lookup tables to version %u cache file `%s'.", count, cache_version, name);
  return true;
}
