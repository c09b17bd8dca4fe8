// Progress of the task (see progress.h).
#include "wrapper/progress.h"

#include <fstream>
#include <sstream>

#include <boinc/boinc_api.h>
#include <boinc/util.h>

#include "wrapper/messages.h"
#include "wrapper/task_names.h"

// Keeps the period between 1 and 3600, so the whole-second cast in update_progress never gives a
// zero divisor. The negated test also catches NaN, for which period < 1.0 would be false.
double checkpoint_period_or_default(double period) {
  if (!(period >= 1.0)) return 60.0;  // none given, below a second, or not a number
  return period > max_checkpoint_period ? max_checkpoint_period : period;
}

double read_frac_done(const std::string &checkpoint_path) {
  std::ifstream file(checkpoint_path);
  if (!file) return 0.0;
  std::string line;
  std::getline(file, line);
  double value = 0.0;
  static const std::string key = "frac_done=";
  size_t at = line.empty() ? std::string::npos : line.rfind(key);
  if (at != std::string::npos) {
    // Reads only the leading number after the key: "frac_done=0.25 x" gives 0.25.
    std::istringstream rest(line.substr(at + key.size()));
    if (!(rest >> value)) value = 0.0;
  }
  std::ostringstream shown;
  shown << value;
  wrapper_message("Progress: %s", shown.str().c_str());
  return value > 0 ? value : 0.0;
}

progress_report update_progress(app_task &task, double child_cpu, double period, const std::string &checkpoint_path) {
  double candidate = task.checkpoint_cpu;
  // Fractions of a second are cut off first: with period 60, 120.7 becomes 120 and is due, while
  // 121.2 is not.
  if (static_cast<long long>(child_cpu) % static_cast<long long>(period) == 0) {
    task.last_fraction_done = task.fraction_done;
    task.fraction_done = read_frac_done(checkpoint_path);
    candidate = child_cpu + task.starting_cpu;
  }
  // Between due polls candidate is the old value, so this changes nothing. With starting_cpu 100,
  // child_cpu 120.7 and a fraction grown from 0.2 to 0.3, checkpoint_cpu becomes 220.7.
  if (task.last_fraction_done < task.fraction_done) task.checkpoint_cpu = candidate;
  return {child_cpu + task.starting_cpu, task.checkpoint_cpu, task.fraction_done};
}

double app_cpu_time(pid_t pid) { return linux_cpu_time(pid); }

void report_app_progress(app_task &task, double period) {
  progress_report r = update_progress(task, app_cpu_time(task.pid), period, task_paths().checkpoint);
  boinc_report_app_status(r.cpu_time, r.checkpoint_cpu, r.fraction_done);
}
