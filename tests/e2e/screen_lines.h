// The lines of a program's screen output as a user sees them: a transient status line ends at its carriage
// return, and the blanks that covered an older status line are dropped.
#pragma once
#include <string>
#include <vector>

inline std::vector<std::string> screen_lines(const std::string &output) {
  std::vector<std::string> lines;
  std::string line;
  auto finish = [&] {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    size_t start = line.find_first_not_of(' ');
    if (start != std::string::npos) lines.push_back(line.substr(start));
    line.clear();
  };
  for (char ch : output) {
    if (ch == '\r' || ch == '\n')
      finish();
    else
      line += ch;
  }
  finish();
  return lines;
}

inline bool has_screen_line(const std::string &output, const std::string &wanted) {
  for (const auto &l : screen_lines(output))
    if (l == wanted) return true;
  return false;
}
