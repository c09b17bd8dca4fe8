// The generator's run control: pending events are served before the next prime is handed over (never
// after it), the p they are served at, and the segment size taken from the L2 cache size.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "common/run_program.h"
#include "support/cpu.h"
#include "support/events.h"
#include "support/prime_sieve.h"
#include "support/progress.h"
#include "support/settings.h"

namespace {

constexpr uint64_t range_end = 10000000;  // small primes below 3162; segments of 131072 integers

std::vector<uint64_t> handed;
std::set<size_t> save_after;     // indices of handed primes after which a save is requested
bool save_pending = false;
std::vector<std::string> found;  // per handed prime: the checkpoint line present when it arrived
std::string checkpoint_path;

std::string read_file(const std::string &path) {
  std::string text;
  if (FILE *f = fopen(path.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, f) != nullptr) text += buf;
    fclose(f);
  }
  return text;
}

unsigned long long checkpoint_p() {
  unsigned long long p = 0;
  return sscanf(read_file(checkpoint_path).c_str(), "pmin=%llu", &p) == 1 ? p : 0;
}

void record(uint64_t p) {
  found.push_back(save_pending ? std::to_string(checkpoint_p()) : "");
  save_pending = false;
  if (save_after.count(handed.size()) != 0) {
    remove(checkpoint_path.c_str());
    raise_event(EV_SAVE);
    save_pending = true;
  }
  handed.push_back(p);
}

void run(uint64_t lo, uint64_t hi) {
  handed.clear();
  found.clear();
  save_pending = false;
  prime_sieve_init(range_end);
  prime_sieve(lo, hi, record);
  prime_sieve_free();
}

class PrimeSieveEvents : public testing::Test {
 protected:
  void SetUp() override {
    L2_cache_size = 0;
    save_period = 1u << 30;
    checkpoint_path = dir.file("checkpoint.txt");
    checkpoint_file_name = checkpoint_path.c_str();
    p_max = range_end;
    range_start = 1;
  }
  void TearDown() override {
    progress_hooks = {};
    save_after.clear();
    checkpoint_file_name = "checkpoint.txt";
  }
  temp_dir dir;
};

}  // namespace

TEST_F(PrimeSieveEvents, ServedBeforeTheNextPrimeNeverAfter) {
  run(3, range_end);
  const std::vector<uint64_t> all = handed;
  // Positions: in the small-prime table, its last prime, the last prime of the first segment (the next one
  // comes from a new segment), somewhere in the middle and the very last prime of the range.
  size_t last_small = 0, last_of_segment = 0;
  for (size_t i = 0; i < all.size(); i++) {
    if (all[i] < 3162) last_small = i;
    if (all[i] < all[last_small] + 1 + 131072) last_of_segment = i;
  }
  save_after = {5, last_small, last_of_segment, all.size() / 2, all.size() - 1};
  run(3, range_end);
  ASSERT_EQ(handed, all);
  for (size_t i : save_after) {
    if (i + 1 < all.size()) {
      EXPECT_EQ(found[i + 1], std::to_string(all[i + 1])) << "save requested after prime " << all[i];
    }
  }
  // The request after the last prime is never served within this range.
  EXPECT_EQ(read_file(checkpoint_path), "");
}

TEST_F(PrimeSieveEvents, ServedAtTheHookedPosition) {
  progress_hooks.event_p = [] { return uint64_t{4242}; };
  save_after = {100};
  run(1000000, 2000000);
  ASSERT_GT(handed.size(), 101u);
  EXPECT_EQ(found[101], "4242");
}

TEST(PrimeSieveSize, SegmentBitsFollowTheL2Size) {
  const struct {
    uint32_t l2_kb, bits;
  } cases[] = {{0, 65536}, {1, 65536}, {16, 65536}, {32, 131072}, {256, 1048576}, {4096, 16777216},
               {8192, 16777216}, {16384, 16777216}};
  for (const auto &c : cases) EXPECT_EQ(sieve_bits_for(c.l2_kb), c.bits) << c.l2_kb;
}

// The size is fixed by the first prime_sieve_init of a process, so each case runs in a fresh child.
TEST(PrimeSieveSizeDeathTest, VerboseRunReportsTheBitmapSizeOnce) {
  const struct {
    uint32_t l2_kb;
    const char *message;
  } cases[] = {{0, "^Using 8Kb for the Sieve of Eratosthenes bitmap\\.\n$"},
               {1, "^Using 8Kb for the Sieve of Eratosthenes bitmap\\.\n$"},
               {8192, "^Using 2048Kb for the Sieve of Eratosthenes bitmap\\.\n$"}};
  for (const auto &c : cases) {
    EXPECT_EXIT(
        {
          dup2(2, 1);
          verbose_opt = 1;
          L2_cache_size = c.l2_kb;
          prime_sieve_init(1000);
          prime_sieve_free();
          L2_cache_size = 1024;  // no effect any more, and no second message
          prime_sieve_init(1000);
          fflush(stdout);
          _exit(0);
        },
        testing::ExitedWithCode(0), c.message)
        << c.l2_kb;
  }
}
