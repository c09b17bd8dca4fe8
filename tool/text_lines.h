// Reading a text file line by line, whatever its line ends (LF or CR LF) and however long its lines, with
// the line numbers and whether the last line has its line end (a result cut short has not).
#pragma once
#include <cstdint>
#include <functional>
#include <string>

struct text_line {
  uint64_t number;  // from 1
  std::string text; // without the line feed (a carriage return before it stays)
  bool ended;       // the line feed was there
};

// Calls each for every line. Returns "" when the whole file was read, else why it could not be (the
// system's error text).
std::string read_text_lines(const std::string &path, const std::function<void(const text_line &)> &each);
