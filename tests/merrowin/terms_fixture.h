// Test fixture for merrowin's term tables in-process: fresh lists and options for every test, files in a
// temporary directory, and the lists as plain vectors.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/capture.h"
#include "common/file_status.h"
#include "common/run_program.h"
#include "merrowin/options.h"
#include "merrowin/terms.h"
#include "support/bitmap.h"
#include "support/cpu.h"
#include "support/settings.h"
#include "tests/merrowin/fresh_terms.h"

struct terms_fixture : testing::Test {
  temp_dir dir;
  void SetUp() override { fresh_terms(); }
  void TearDown() override { free_term_tables(); }
  std::string path(const std::string &name, const std::string &content) {
    dir.write(name, content);
    return dir.file(name);
  }
  // Every entry of list i, dummies included (after build_tables), or the terms read (before).
  static std::vector<uint32_t> entries(int i) {
    uint32_t count = tcount[i] != 0 ? tcount[i] : ncount[i];
    return std::vector<uint32_t>(N[i], N[i] + count);
  }
  // What the driver does once the range is checked: sort and check the lists, then build the tables.
  static void build_tables() {
    sort_term_lists();
    build_term_tables();
  }
  // For death tests: the program prints its errors on standard output.
  static void stdout_to_stderr() { dup2(2, 1); }
  static std::vector<uint32_t> dummies(int i) {
    std::vector<uint32_t> d;
    for (uint32_t j = 0; j < tcount[i]; j++)
      if (bitmap_test(eliminated[i], j)) d.push_back(N[i][j]);
    return d;
  }
};
