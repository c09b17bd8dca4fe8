// The tasks of the client tests: merrowin with a generated ABC file of Cullen and Woodall terms, and the
// wrapper with the real quorvel and a generated ABCD file, each with its brute-force expectation (computed on
// a thread of its own while the client runs) and a reader of its result file.
#pragma once
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "common/base2_reference.h"
#include "boinc/boinc_client.h"
#include "common/run_program.h"

// The pmin of the app's checkpoint in the slot (the programs replace the file whole), 0 without one.
inline unsigned long long slot_checkpoint_pmin(boinc_client &c) {
  unsigned long long pmin = 0;
  return sscanf(c.read_file(c.slot_dir() + "/checkpoint.txt").c_str(), "pmin=%llu,", &pmin) == 1 ? pmin : 0;
}

// Once the app's checkpoint (checkpoint.txt in the slot) holds a pmin above p0: kills the client, waits until
// the app has exited on the lost heartbeat, starts the client again and waits until the program's log shows
// a run from the checkpoint's pmin to p1. "" when all went so, else what did not. hold, when given, runs just
// before the kill (to keep the app from finishing its range in the seconds it takes to notice the kill).
inline std::string restart_from_checkpoint(boinc_client &c, const std::string &log_name, uint64_t p0, uint64_t p1,
                                           const std::function<void()> &hold = nullptr) {
  unsigned long long saved = 0;
  auto read_saved = [&] {
    return sscanf(c.read_file(c.slot_dir() + "/checkpoint.txt").c_str(), "pmin=%llu,", &saved) == 1 && saved > p0;
  };
  if (!wait_until(read_saved, finish_deadline)) return "no checkpoint\n" + c.diagnostics();
  if (c.task().finished()) return "the task ended before the client could be killed";
  if (hold) hold();
  c.kill_client();
  if (!c.wait_no_apps()) return "the app outlived the client's heartbeat\n" + c.diagnostics();
  if (access((c.slot_dir() + "/boinc_finish_called").c_str(), F_OK) == 0)
    return "the app finished before it noticed that the client was gone: the task needs more work";
  if (!read_saved()) return "no checkpoint after the kill";
  c.start();
  std::string resumed = std::to_string(saved) + " <= p <= " + std::to_string(p1);
  auto log_shows = [&] { return c.read_file(c.slot_dir() + "/" + log_name).find(resumed) != std::string::npos; };
  if (!wait_until([&] { return log_shows() || c.task().finished(); }, start_deadline) || !log_shows())
    return "no run from " + resumed + " in " + log_name + "\n" + c.diagnostics();
  return "";
}

namespace merrowin_task {

constexpr uint64_t p_start = 10007;  // above every exponent of the generated terms
// About 5 s and 25 s of sieving on the development machine (400 terms, 2 us per prime); the long one outlasts
// a checkpoint (asked for every 5 s) and the 8 s in which merrowin notices a killed client.
constexpr uint64_t p_short = 40000000;
constexpr uint64_t p_long = 200000000;
constexpr const char *program_name = "merrowin_1.38";  // the app version's main program (its comm in /proc)

inline std::vector<b2::term> terms() { return b2::cullen_woodall_terms(10, 400, 1000); }

// command_file: the range comes from "merrowin-command-line.txt" (resolved through the client's link
// file) instead of the workunit's command line.
inline task_setup setup(uint64_t p1, double disk_interval, bool command_file = false) {
  task_setup s;
  s.app_files = {{program_name, "", QV_MERROWIN_BIN, "", true}};
  s.inputs = {{"qvtest_sieve", "sieve.txt", "", b2::abc_file(terms())}};
  std::string range = "-p " + std::to_string(p_start) + " -P " + std::to_string(p1);
  if (command_file)
    s.inputs.push_back({"qvtest_cmd", "merrowin-command-line.txt", "", "merrowin " + range + "\n"});
  else
    s.command_line = range;
  s.output_open_name = "factors.txt";
  s.disk_interval = disk_interval;
  return s;
}

inline std::future<std::set<std::string>> brute_force(uint64_t p1) {
  return std::async(std::launch::async, [p1] { return b2::first_factors(terms(), p_start, p1); });
}

// The factors file's lines, sorted.
inline std::vector<std::string> result_lines(const std::string &text) {
  std::vector<std::string> lines;
  for (const std::string &l : lines_of(text))
    if (!l.empty()) lines.push_back(l);
  std::sort(lines.begin(), lines.end());
  return lines;
}

}  // namespace merrowin_task

namespace wrapper_task {

constexpr const char *shipped_name = "halvekor_quorvel_1.05_arm-android-linux-gnu.orig";
constexpr const char *wrapper_comm = "quorvel-wrapper";
constexpr const char *quorvel_comm = "halvekor_quorve";  // the staged name, cut to 15 characters
constexpr uint64_t p_start = 20000;                       // above every k and n of the generated terms
// About 5 s, 20 s and 30 s of quorvel on the development machine (12 sequences, 0.9 to 1.3 us per prime);
// the long one outlasts a suspension of a dozen polls and the 8 s in which the wrapper notices a killed client.
constexpr uint64_t p_short = 60000000;
constexpr uint64_t p_long = 300000000;
constexpr uint64_t p_half_minute = 700000000;

inline std::vector<b2::term> terms() { return b2::sequence_terms(3, 12, 300, 3000); }

inline task_setup setup(uint64_t p1, const std::string &term_file = b2::abcd_file(terms())) {
  task_setup s;
  s.app_files = {{"quorvel-wrapper_1.05", "", QV_WRAPPER_BIN, "", true},
                 {"halvekor_quorvel_1.05", shipped_name, QV_QUORVEL_BIN, "", false}};
  s.inputs = {{"qvtest_in", "in", "", term_file},
              {"qvtest_cmd", "cmd", "",
               "quorvel -i input.txt -p " + std::to_string(p_start) + " -P " + std::to_string(p1) + " -S 1\n"}};
  s.output_open_name = "zth_quorvel.out";
  s.disk_interval = 1;  // the wrapper re-reads quorvel's progress at every poll
  return s;
}

inline std::future<std::set<std::string>> brute_force(uint64_t p1) {
  return std::async(std::launch::async, [p1] { return b2::first_factors(terms(), p_start, p1); });
}

// The result file's lines, each of which must end in CR LF, sorted; what is wrong goes to *problems.
inline std::vector<std::string> result_lines(const std::string &text, std::string *problems) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      *problems += "a line without CR LF at byte " + std::to_string(at) + "\n";
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

}  // namespace wrapper_task
