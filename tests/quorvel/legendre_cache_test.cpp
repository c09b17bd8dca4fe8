// The Legendre table cache file: its layout as written, reloading (mapped and read), partial caches, the
// -c and -C flows, every refusal with its message, the replacement of a file another process has mapped,
// and corrupted or truncated copies, which must be refused with a message or loaded correctly.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <regex>
#include <sstream>

#include "common/capture.h"
#include "quorvel/legendre.h"
#include "quorvel/legendre_cache.h"
#include "support/bitmap.h"
#include "table_cases.h"

namespace {

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

uint32_t word_at(const std::string &bytes, size_t at) {
  uint32_t w;
  memcpy(&w, bytes.data() + at, 4);
  return w;
}

void set_word(std::string &bytes, size_t at, uint32_t w) { memcpy(bytes.data() + at, &w, 4); }

std::vector<std::string> files_in(const std::string &dir) {
  std::vector<std::string> names;
  DIR *d = opendir(dir.c_str());
  while (dirent *e = readdir(d))
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  closedir(d);
  return names;
}

// Every sequence's table: its size in bits, then its words with the all-ones word.
using tables = std::vector<std::vector<uint32_t>>;
tables snapshot() {
  tables t;
  for (uint32_t i = 0; i < seq_count; i++) {
    std::vector<uint32_t> one = {SEQ[i].legendre_bits};
    for (uint64_t j = 0; j < bitmap_words(SEQ[i].legendre_bits); j++) one.push_back(SEQ[i].legendre_map[j]);
    t.push_back(one);
  }
  return t;
}

// Ordinary tables of all three parity classes (3, 20, 28 and 65537 bits) and one generalised Fermat
// table, which is written but never taken from a cache.
const table_case main_case = {2,
                              0,
                              {{3, 1, {2, 4, 6}},
                               {5, 1, {1, 3, 5, 7}},
                               {7, 1, {1, 2, 3}},
                               {65537, -1, {2, 4}},
                               {4, 1, {2, 6, 10}}},
                              4};

// The same with a smaller data area, for the many copies of the corruption test.
const table_case small_case = {
    2, 0, {{3, 1, {2, 4, 6}}, {5, 1, {1, 3, 5, 7}}, {7, 1, {1, 2, 3}}, {1001, -1, {2, 4}}, {4, 1, {2, 6, 10}}}, 4};

tables reference(const table_case &tc) {
  captured([&] { setup_tables(tc); });
  no_lookup_opt = 0;
  captured([] { build_legendre_tables(nullptr); });
  return snapshot();
}

// The -c flow: build without a cache, then save.
std::string write_cache(const table_case &tc, const std::string &path) {
  captured([&] { setup_tables(tc); });
  no_lookup_opt = 0;
  return captured([&] {
    build_legendre_tables(nullptr);
    save_cache_file(path.c_str());
  });
}

std::string load_with_cache(const table_case &tc, const std::string &path) {
  captured([&] { setup_tables(tc); });
  no_lookup_opt = 0;
  return captured([&] { build_legendre_tables(path.c_str()); });
}

// For death tests: the messages must reach the real stdout.
void load_uncaptured(const table_case &tc, const std::string &path) {
  setup_tables(tc);
  no_lookup_opt = 0;
  build_legendre_tables(path.c_str());
}

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(CacheFile, LayoutAsWritten) {
  temp_dir dir;
  std::string path = dir.file("qv5cache.bin");
  tables ref = reference(main_case);
  std::string out = write_cache(main_case, path);
  EXPECT_TRUE(contains(out, "Wrote 5 Legendre symbol lookup tables to version 1 cache file `" + path + "'.")) << out;
  EXPECT_TRUE(contains(out, "Loaded Legendre symbol lookup tables for 5 sequences from `" + path + "'.")) << out;
  EXPECT_EQ(snapshot(), ref);
  EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"qv5cache.bin"});  // no temporary file left

  std::string bytes = read_file(path);
  ASSERT_GE(bytes.size(), 24u);
  const uint32_t header[6] = {0x44332211, 1, 2, 4, 28, 5};
  for (int f = 0; f < 6; f++) EXPECT_EQ(word_at(bytes, 4 * f), header[f]) << "header field " << f;
  uint64_t offset = 0;
  size_t data = 24 + 28 * 5;
  for (uint32_t i = 0; i < 5; i++) {
    const seq_spec &s = main_case.seqs[i];
    bool even = false, odd = false;
    for (uint32_t n : s.n) (n % 2 ? odd : even) = true;
    uint32_t parity = even && odd ? 2 : odd ? 1 : 0;
    size_t r = 24 + 28 * i;
    uint32_t words = static_cast<uint32_t>(ref[i].size() - 1);
    EXPECT_EQ(word_at(bytes, r), s.k);
    EXPECT_EQ(static_cast<int32_t>(word_at(bytes, r + 4)), s.c);
    EXPECT_EQ(word_at(bytes, r + 8), ref[i][0]);
    EXPECT_EQ(word_at(bytes, r + 12), parity) << i;
    EXPECT_EQ(word_at(bytes, r + 16), (ref[i][0] + 31) / 32 + 1);
    EXPECT_EQ(word_at(bytes, r + 20), offset);
    uint32_t sum = 0;
    for (uint32_t j = 0; j < words; j++) {
      uint32_t w = word_at(bytes, data + 4 * (offset + j));
      EXPECT_EQ(w, ref[i][1 + j]);
      sum += w;
    }
    EXPECT_EQ(word_at(bytes, r + 24), sum);
    offset += words;
  }
  EXPECT_EQ(bytes.size(), data + 4 * offset);
}

TEST(CacheFile, ReloadMappedAndRead) {
  temp_dir dir;
  std::string path = dir.file("qv5cache.bin");
  tables ref = reference(main_case);
  write_cache(main_case, path);
  for (bool map : {true, false}) {
    SCOPED_TRACE(map ? "mapped" : "read");
    cache_mmap_enabled = map;
    std::string out = load_with_cache(main_case, path);
    cache_mmap_enabled = true;
    // The generalised Fermat table is always built.
    EXPECT_TRUE(contains(out, "Loaded Legendre symbol lookup tables for 4 sequences from `" + path + "'.")) << out;
    EXPECT_TRUE(contains(out, "Opening version 1 cache file `" + path + "'...")) << out;
    EXPECT_FALSE(contains(out, "Building Legendre symbol lookup table for 3*2^n+1")) << out;
    EXPECT_EQ(contains(out, "WARNING: Failed to mmap() cache file `" + path + "', will use malloc() instead."), !map);
    EXPECT_EQ(snapshot(), ref);
  }
}

// A partial cache gives the tables it holds and the rest are built; loading never rewrites the file
// (the -C flow with an existing file). A missing file is ignored.
TEST(CacheFile, PartialAndMissingCaches) {
  temp_dir dir;
  std::string path = dir.file("part.bin");
  tables ref = reference(main_case);
  table_case first_two = main_case;
  first_two.seqs.resize(2);
  write_cache(first_two, path);
  std::string before = read_file(path);
  std::string out = load_with_cache(main_case, path);
  EXPECT_TRUE(contains(out, "Loaded Legendre symbol lookup tables for 2 sequences from `" + path + "'.")) << out;
  EXPECT_TRUE(contains(out, "Building Legendre symbol lookup table for 7*2^n+1 ...")) << out;
  EXPECT_EQ(snapshot(), ref);
  EXPECT_EQ(read_file(path), before);

  out = load_with_cache(main_case, dir.file("missing.bin"));
  EXPECT_FALSE(contains(out, "Loaded")) << out;
  EXPECT_EQ(snapshot(), ref);
  EXPECT_FALSE(dir.exists("missing.bin"));
}

// -C with a missing file: build (nothing to load), then write it and take the tables back from it.
// -c: build without loading, so even a file of another base is replaced.
TEST(CacheFile, CacheOptionFlows) {
  temp_dir dir;
  std::string path = dir.file("flow.bin");
  tables ref = reference(main_case);
  std::string out = load_with_cache(main_case, path);
  ASSERT_EQ(access(path.c_str(), R_OK), -1);
  out += captured([&] { save_cache_file(path.c_str()); });
  EXPECT_TRUE(contains(out, "Wrote 5 Legendre symbol lookup tables")) << out;
  EXPECT_TRUE(contains(out, "Loaded Legendre symbol lookup tables for 5 sequences")) << out;
  EXPECT_EQ(snapshot(), ref);

  std::string bytes = read_file(path);
  set_word(bytes, 8, 3);  // written for base 3
  write_file(path, bytes);
  out = write_cache(main_case, path);
  EXPECT_TRUE(contains(out, "Wrote 5 Legendre symbol lookup tables")) << out;
  EXPECT_EQ(word_at(read_file(path), 8), 2u);
  EXPECT_EQ(snapshot(), ref);
}

TEST(CacheFile, CannotCreate) {
  temp_dir dir;
  std::string path = dir.file("no/such/dir/qv5cache.bin");
  tables ref = reference(main_case);
  std::string out = write_cache(main_case, path);
  EXPECT_TRUE(contains(out, "WARNING: Cannot create cache file `" + path + "'.")) << out;
  EXPECT_FALSE(contains(out, "Wrote"));
  EXPECT_EQ(snapshot(), ref);  // the tables in memory stay in use
}

// A new file replaces the old one by a rename, so a process that has the old one mapped keeps reading it
// whole; rewriting it in place would change or cut the mapping under that process.
TEST(CacheFile, ReplacingLeavesOldMappingIntact) {
  temp_dir dir;
  std::string path = dir.file("qv5cache.bin");
  write_cache(main_case, path);
  std::string old_bytes = read_file(path);
  int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  void *old_map = mmap(nullptr, old_bytes.size(), PROT_READ, MAP_PRIVATE, fd, 0);
  ASSERT_NE(old_map, MAP_FAILED);
  close(fd);
  table_case other = small_case;
  write_cache(other, path);
  EXPECT_NE(read_file(path), old_bytes);
  EXPECT_EQ(std::string(static_cast<const char *>(old_map), old_bytes.size()), old_bytes);
  munmap(old_map, old_bytes.size());
}

// Two sequences with the same k, c and class can need tables of different sizes (here a generalised
// Fermat table of 4 bits and an ordinary one of 2): each must find its own record.
TEST(CacheFile, SameKWithDifferentTableSizes) {
  temp_dir dir;
  std::string path = dir.file("qv5cache.bin");
  table_case tc = {2, 0, {{16, 1, {4, 8, 12}}, {16, 1, {10}}}, 4};
  tables ref = reference(tc);
  ASSERT_EQ(ref[0][0], 4u);
  ASSERT_EQ(ref[1][0], 2u);
  write_cache(tc, path);
  EXPECT_EQ(snapshot(), ref);
  std::string out = load_with_cache(tc, path);
  EXPECT_TRUE(contains(out, "Loaded Legendre symbol lookup tables for 1 sequences")) << out;
  EXPECT_EQ(snapshot(), ref);
}

TEST(CacheFile, RefusedWithMessage) {
  temp_dir dir;
  std::string path = dir.file("qv5cache.bin");
  write_cache(main_case, path);
  const std::string valid = read_file(path);
  const size_t rec = 24, data = 24 + 28 * 5;
  auto with_word = [&](size_t at, uint32_t w) {
    std::string b = valid;
    set_word(b, at, w);
    return b;
  };
  struct {
    const char *what;
    std::string bytes;
    const char *message;
    bool map = true;
  } cases[] = {
      {"other byte order 1", with_word(0, 0x11223344), "Incompatible \\(wrong byte order\\) cache file `.*qv5cache.bin'\\."},
      {"other byte order 2", with_word(0, 0x22114433), "Incompatible \\(wrong byte order\\) cache file"},
      {"other byte order 3", with_word(0, 0x33441122), "Incompatible \\(wrong byte order\\) cache file"},
      {"not a cache file", "hello, world, this is text\n", "Unrecognised cache file `.*qv5cache.bin'\\."},
      {"version", with_word(4, 2), "Incompatible \\(wrong version\\) cache file"},
      {"base", with_word(8, 3), "Incompatible \\(wrong base\\) cache file"},
      {"width", with_word(12, 8), "Incompatible \\(wrong width\\) cache file"},
      {"alignment", with_word(16, 32), "Incompatible \\(wrong alignment\\) cache file"},
      {"empty file", "", "Failed read from cache file `.*qv5cache.bin'\\."},
      {"cut in the header", valid.substr(0, 10), "Failed read from cache file"},
      {"cut in the records", valid.substr(0, rec + 28 * 2 + 5), "Failed read from cache file"},
      {"cut in the data", valid.substr(0, valid.size() - 4), "Failed read from cache file"},
      {"cut in the data, read path", valid.substr(0, valid.size() - 4), "Failed read from cache file", false},
      {"count beyond the file", with_word(20, 0x10000000), "Failed read from cache file"},
      {"bad checksum", with_word(data, word_at(valid, data) ^ 4), "Bad checksum for 3\\*2\\^n\\+1 in `.*qv5cache.bin'\\."},
      {"bad checksum, read path", with_word(data, word_at(valid, data) ^ 4), "Bad checksum for 3\\*2\\^n\\+1 in", false},
      {"record with another bit count", with_word(rec + 28 + 8, 21), "Invalid record for 5\\*2\\^n\\+1 in `.*qv5cache.bin'\\."},
      {"word count not of its bits", with_word(rec + 28 + 16, 3), "Invalid record for 5\\*2\\^n\\+1 in"},
      {"offset past the data", with_word(rec + 28 + 20, 0xFFFFFFF0u), "Invalid record for 5\\*2\\^n\\+1 in"},
      {"huge table", with_word(rec + 8, 0xFFFFFFFFu), "Invalid record for 3\\*2\\^n\\+1 in"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    write_file(path, c.bytes);
    EXPECT_FATAL(
        {
          cache_mmap_enabled = c.map;
          load_uncaptured(main_case, path);
        },
        c.message);
  }
  // A cache written for base 2 read while sieving base 3.
  write_file(path, valid);
  EXPECT_FATAL(load_uncaptured({3, 0, {{4, 1, {2, 4}}}}, path), "Incompatible \\(wrong base\\) cache file");
}

// Corrupted and truncated copies of a valid file: each is refused with one of the messages or gives
// exactly the right tables; none may crash the process or give a wrong table.
TEST(CacheFile, CorruptedCopiesNeverCrash) {
  temp_dir dir;
  std::string path = dir.file("fuzz.bin");
  const tables ref = reference(small_case);
  write_cache(small_case, path);
  const std::string valid = read_file(path);
  const size_t meta = 24 + 28 * small_case.seqs.size();
  const std::regex refusal(
      "ERROR: (Incompatible \\(wrong (byte order|version|base|width|alignment)\\) cache file|Unrecognised cache "
      "file|Failed read from cache file|Invalid record for|Bad checksum for|Seek failed in cache file|malloc failed)");
  const uint32_t interesting[] = {0, 1, 2, 3, 21, 27, 28, 29, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFFEu};
  std::mt19937 rng(99);
  auto pick = [&](size_t lo, size_t hi) { return std::uniform_int_distribution<size_t>(lo, hi)(rng); };
  int loaded = 0, refused = 0;
  for (int round = 0; round < 300; round++) {
    std::string bytes = valid;
    std::string how;
    switch (pick(0, 3)) {
      case 0:
        bytes.resize(pick(0, valid.size() - 1));
        how = "cut at " + std::to_string(bytes.size());
        break;
      case 1:
      case 2:
        for (size_t f = pick(1, 3); f > 0; f--) {
          size_t at = pick(0, 1) ? pick(0, meta - 1) : pick(0, bytes.size() - 1);
          bytes[at] = static_cast<char>(bytes[at] ^ (1 << pick(0, 7)));
          how += "flip " + std::to_string(at) + " ";
        }
        break;
      default: {
        size_t at = 4 * pick(0, meta / 4 - 1);
        set_word(bytes, at, interesting[pick(0, 11)]);
        how = "word " + std::to_string(at) + " = " + std::to_string(word_at(bytes, at));
      }
    }
    SCOPED_TRACE(how);
    write_file(path, bytes);
    std::string out_path = dir.file("out.txt");
    bool map = pick(0, 1);
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
      int fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, STDOUT_FILENO);
      dup2(fd, STDERR_FILENO);
      cache_mmap_enabled = map;
      setup_tables(small_case);
      build_legendre_tables(path.c_str());
      fflush(stdout);
      _exit(snapshot() == ref ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    std::string out = read_file(out_path);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << out;
    ASSERT_NE(WEXITSTATUS(status), 3) << "loaded a wrong table\n" << out;
    if (WEXITSTATUS(status) == 0) {
      loaded++;
    } else {
      ASSERT_EQ(WEXITSTATUS(status), 1) << out;
      EXPECT_TRUE(std::regex_search(out, refusal)) << out;
      refused++;
    }
  }
  EXPECT_GT(refused, 100);
  EXPECT_GT(loaded, 0);
}
