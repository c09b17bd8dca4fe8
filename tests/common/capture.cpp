/*
 * Runs the body inside one of gtest's stdout captures, which cannot nest.
 */
#include "common/capture.h"

#include <gtest/gtest.h>

#include <cstdio>

std::string captured(const std::function<void()> &body) {
  fflush(stdout);
  testing::internal::CaptureStdout();
  body();
  fflush(stdout);
  return testing::internal::GetCapturedStdout();
}
