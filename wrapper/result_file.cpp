// The task's result file (see result_file.h).
#include "wrapper/result_file.h"

#include <cstdio>
#include <fstream>

#include <boinc/filesys.h>

#include "wrapper/messages.h"

namespace {

// Closes f and tells whether everything written to it reached the file.
bool close_cleanly(FILE *f) {
  // ferror still reports a write that failed earlier, and has to be asked before fclose ends the
  // use of f.
  bool ok = fflush(f) == 0 && !ferror(f);
  // fclose stands first so that it runs even when ok is already false.
  return fclose(f) == 0 && ok;
}

}  // namespace

bool convert_line_endings(const std::string &source, const std::string &dest) {
  std::ifstream in(source, std::ios::binary);
  FILE *out = fopen(dest.c_str(), "wb");
  if (!in || out == nullptr) {
    if (out != nullptr) fclose(out);
    return false;
  }
  // A failed write is only noted here, and the loop runs on to the single close below.
  bool written = true;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (fwrite(line.data(), 1, line.size(), out) != line.size() || fwrite("\r\n", 1, 2, out) != 2) written = false;
  }
  // A normal end of input sets eof, also after a last line without a newline; a read error ends
  // the loop without it.
  bool read_whole = in.eof();
  return close_cleanly(out) && written && read_whole;
}

bool write_no_factors(const std::string &path) {
  FILE *out = fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  bool written = fputs("no factors", out) >= 0;
  return close_cleanly(out) && written;
}

int package_result(const task_paths &paths) {
  if (!boinc_file_exists(paths.factors.c_str())) {
    wrapper_message("Factors file not found");
    if (!write_no_factors(paths.result)) {
      wrapper_message("failed to write the result file!");
      return -1;
    }
    return 0;
  }
  wrapper_message("Factors file found");
  // The conversion goes to its own file first, so a failure here leaves paths.result untouched.
  if (!convert_line_endings(paths.factors, paths.converted)) {
    wrapper_message("failed to convert line endings!");
    return -1;
  }
  if (boinc_copy(paths.converted.c_str(), paths.result.c_str()) != 0) {
    wrapper_message("failed to copy the factors to the result file!");
    return -1;
  }
  return 0;
}
