// The client under test: its data directory, its start and kill in the sandbox, and what boinccmd and
// client_state.xml tell about the one task.
#include "boinc/boinc_client.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Written to gui_rpc_auth.cfg by write_data_dir and given to boinccmd as --passwd, so the client
// and its control program agree on it.
constexpr const char *gui_password = "qvtest";

// Builds the result in one pass, so the ampersand of an entity just written is not escaped again.
// Quotes stay as they are, because the text goes between tags and not into an attribute. Only the
// command line passes through here; names and open names go into the state file raw and must hold
// no markup characters.
std::string xml_escape(const std::string &text) {
  std::string out;
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

void write_text(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path);
}

// Puts the file into the project directory; returns its <file> record for client_state.xml.
std::string stage_file(const task_file &f, const std::string &project_dir) {
  std::string path = project_dir + "/" + f.name;
  if (f.source.empty()) {
    write_text(path, f.text);
  } else {
    fs::copy_file(f.source, path, fs::copy_options::overwrite_existing);
    // The copy keeps the source's mode bits, so that a program stays executable.
  }
  // The size is taken from the file on disk, after the copy or after write_text has closed its
  // stream, so that the recorded nbytes matches what the client will find.
  struct stat st;
  if (stat(path.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + path);
  std::ostringstream rec;
  rec << "<file>\n  <name>" << f.name << "</name>\n  <nbytes>" << st.st_size
      << "</nbytes>\n  <max_nbytes>0</max_nbytes>\n  <status>1</status>\n";
  // The owner's execute bit decides. A copied program brings it from its source, while a file
  // written from text is created without it.
  if (st.st_mode & S_IXUSR) rec << "  <executable/>\n";
  rec << "</file>\n";
  return rec.str();
}

// The same record serves app version files and workunit inputs; inputs leave main_program at its
// default of false.
std::string file_ref(const task_file &f) {
  std::string r = "  <file_ref>\n    <file_name>" + f.name + "</file_name>\n";
  if (!f.open_name.empty()) r += "    <open_name>" + f.open_name + "</open_name>\n";
  if (f.main_program) r += "    <main_program/>\n";
  return r + "  </file_ref>\n";
}

std::string tail(const std::string &text, size_t n) { return text.size() <= n ? text : text.substr(text.size() - n); }

// The text between <tag> and </tag> after position from; "" when missing.
std::string xml_field(const std::string &text, const std::string &tag, size_t from, size_t to) {
  size_t a = text.find("<" + tag + ">", from);
  // An opening tag past the limit belongs to a later record, so the field counts as missing
  // instead of being borrowed from there.
  if (a == std::string::npos || a > to) return "";
  // Two more than the tag's length, for the angle brackets: "name" skips 6 characters.
  a += tag.size() + 2;
  size_t b = text.find("</" + tag + ">", a);
  if (b == std::string::npos || b > to) return "";
  return text.substr(a, b - a);
}

}  // namespace

// A missing key and a key with an empty value both give "". The lookup uses find because
// operator[] would insert the key, which a const map does not allow.
std::string task_info::get(const std::string &key) const {
  auto it = fields.find(key);
  return it == fields.end() ? "" : it->second;
}

// strtod takes the leading number and ignores what follows it, so a unit after the value does no
// harm; text that starts with no number gives 0.
double task_info::number(const std::string &key) const {
  std::string v = get(key);
  return v.empty() ? 0.0 : std::strtod(v.c_str(), nullptr);
}

// Any state other than the three early ones counts as finished, failures included. A task that is
// absent or shows no state does not.
bool task_info::finished() const {
  std::string s = get("state");
  return present && !s.empty() && s != "new" && s != "downloading" && s != "downloaded";
}

// The condition is tested before the deadline, so it runs at least once even with seconds at 0.
// Time spent inside the condition counts too, and a slow one can overrun the deadline. The steady
// clock keeps changes of the system time out of the wait.
bool wait_until(const std::function<bool()> &cond, double seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (cond()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

boinc_client::boinc_client(const task_setup &setup) {
  const char *base = getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/qvboinc.XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable buffer ending in a null
  // character.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = buf.data();
  write_data_dir(setup);
}

boinc_client::~boinc_client() {
  // Must come before the removal: a live client or app could still create files in the directory
  // while it is being deleted.
  sandbox_.reset();  // ends the client and every app with it
  // With an error code remove_all reports failure without throwing, which a destructor must not
  // do.
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

void boinc_client::write_data_dir(const task_setup &setup) {
  // Also creates the data directory, which contains the project directory; every write below
  // depends on it.
  fs::create_directories(project_dir());
  std::string d = data_dir();
  std::ostringstream cs;
  cs << "<client_state>\n<project>\n  <master_url>" << project_url << "</master_url>\n"
     << "  <project_name>qvtest</project_name>\n  <dont_request_more_work/>\n</project>\n";
  std::string refs;
  for (const task_file &f : setup.app_files) {
    // The file is staged in both modes, but its record enters the state file only when app_info is
    // empty; otherwise app_info.xml declares it.
    std::string rec = stage_file(f, project_dir());
    refs += file_ref(f);
    if (setup.app_info.empty()) cs << rec;
  }
  // Here the state file lists files, app, app version, workunit and result in that order, so each
  // record refers only to ones already written.
  if (setup.app_info.empty()) {
    cs << "<app>\n  <name>" << setup.app_name << "</name>\n  <user_friendly_name>" << setup.app_name
       << "</user_friendly_name>\n</app>\n"
       << "<app_version>\n  <app_name>" << setup.app_name << "</app_name>\n  <version_num>" << setup.version_num
       << "</version_num>\n"
       << "  <platform>" << platform << "</platform>\n  <avg_ncpus>1</avg_ncpus>\n  <flops>1e9</flops>\n"
       << "  <api_version>7.20.5</api_version>\n"
       << refs << "</app_version>\n";
  } else {
    // The workunit and result below still carry setup's app_name and version_num, so these must
    // match an app version in app_info.xml.
    write_text(project_dir() + "/app_info.xml", setup.app_info);
  }
  std::string input_refs;
  for (const task_file &f : setup.inputs) {
    cs << stage_file(f, project_dir());
    input_refs += file_ref(f);
  }
  // Gives qvtest_wu_0_0, the name output_path() builds for itself; change both together.
  std::string output = std::string(result_name) + "_0";
  cs << "<file>\n  <name>" << output << "</name>\n  <nbytes>0</nbytes>\n  <max_nbytes>100000000</max_nbytes>\n"
     << "  <status>0</status>\n  <upload_when_present/>\n"
     << "  <url>http://127.0.0.1/qvtest_cgi/file_upload_handler</url>\n</file>\n";
  // At the app version's 1e9 flops the estimate comes to 100 s and the bound to 1e9 s, so a slow
  // machine does not run into the time limit.
  cs << "<workunit>\n  <name>" << workunit_name << "</name>\n  <app_name>" << setup.app_name << "</app_name>\n"
     << "  <version_num>" << setup.version_num << "</version_num>\n  <command_line>" << xml_escape(setup.command_line)
     << "</command_line>\n  <rsc_fpops_est>1e11</rsc_fpops_est>\n  <rsc_fpops_bound>1e18</rsc_fpops_bound>\n"
     << "  <rsc_memory_bound>2e9</rsc_memory_bound>\n  <rsc_disk_bound>1e10</rsc_disk_bound>\n"
     << input_refs << "</workunit>\n";
  time_t now = time(nullptr);
  // State 2 lets the task start at once, with nothing to download. The anonymous platform test
  // rewrites the platform element by exact text match, so it must stay on one line without inner
  // spaces.
  cs << "<result>\n  <name>" << result_name << "</name>\n  <final_cpu_time>0</final_cpu_time>\n"
     << "  <exit_status>0</exit_status>\n  <state>2</state>\n  <platform>" << platform << "</platform>\n"
     << "  <version_num>" << setup.version_num << "</version_num>\n  <wu_name>" << workunit_name << "</wu_name>\n"
     << "  <report_deadline>" << now + 30 * 86400 << "</report_deadline>\n"
     << "  <received_time>" << now << "</received_time>\n"
     << "  <file_ref>\n    <file_name>" << output << "</file_name>\n    <open_name>" << setup.output_open_name
     << "</open_name>\n  </file_ref>\n</result>\n";
  // Run always; never use the network (nothing would answer).
  cs << "<user_run_request>1</user_run_request>\n<user_network_request>3</user_network_request>\n"
     << "</client_state>\n";
  write_text(d + "/client_state.xml", cs.str());
  // The file name is built from project_dir_name, and the URL must equal the master_url in
  // client_state.xml for the two to describe one project.
  write_text(d + "/account_" + project_dir_name + ".xml",
             std::string("<account>\n  <master_url>") + project_url +
                 "</master_url>\n  <authenticator>qvtest</authenticator>\n</account>\n");
  write_text(d + "/gui_rpc_auth.cfg", gui_password);
  std::ostringstream prefs;
  // Zero for suspend_cpu_usage turns off suspension because of other programs' load, and the 100
  // percent limit avoids throttling.
  prefs << "<global_preferences>\n  <run_if_user_active>1</run_if_user_active>\n"
        << "  <suspend_cpu_usage>0</suspend_cpu_usage>\n  <cpu_usage_limit>100</cpu_usage_limit>\n"
        << "  <max_ncpus_pct>100</max_ncpus_pct>\n  <disk_interval>" << setup.disk_interval << "</disk_interval>\n"
        << "  <leave_apps_in_memory>" << (setup.leave_apps_in_memory ? 1 : 0) << "</leave_apps_in_memory>\n"
        << "</global_preferences>\n";
  write_text(d + "/global_prefs_override.xml", prefs.str());
  // Apps at the client's own priority rather than the lowest: on a loaded machine the lowest would stretch
  // seconds of work into minutes.
  write_text(d + "/cc_config.xml",
             "<cc_config>\n  <log_flags>\n    <task>1</task>\n    <task_debug>1</task_debug>\n"
             "    <checkpoint_debug>1</checkpoint_debug>\n  </log_flags>\n  <options>\n"
             "    <no_gpus>1</no_gpus>\n    <no_priority_change>1</no_priority_change>\n  </options>\n"
             "</cc_config>\n");
}

void boinc_client::start() {
  // A restart reuses the sandbox, so apps that outlived kill_client stay visible to apps() beside
  // the new client.
  if (!sandbox_) sandbox_ = std::make_unique<sandbox>();
  client_ = sandbox_->spawn({"boinc", "--dir", data_dir(), "--skip_cpu_benchmarks"}, data_dir(), dir_ + "/client.log");
}

void boinc_client::kill_client() {
  if (sandbox_ && client_ > 0) sandbox_->kill_spawned(client_);
  // The value -1 means no client; the sandbox and any surviving apps are kept.
  client_ = -1;
}

bool boinc_client::client_running() { return sandbox_ && client_ > 0 && sandbox_->spawned_running(client_); }

std::string boinc_client::boinccmd(const std::vector<std::string> &args, int *status) {
  // Before the first start there is nothing to ask, and status is left as the caller set it;
  // task() then finds no task in the empty text.
  if (!sandbox_) return "";
  std::vector<std::string> argv = {"boinccmd", "--passwd", gui_password};
  argv.insert(argv.end(), args.begin(), args.end());
  return sandbox_->run_in_network(argv, data_dir(), status);
}

task_info boinc_client::task() {
  int status = 0;
  std::string text = boinccmd({"--get_tasks"}, &status);
  task_info t;
  if (status != 0) return t;
  std::istringstream in(text);
  std::string line;
  bool inside = false;
  // Reads from the heading of task 1 up to that of task 2, if there is one. Splitting at the first
  // colon keeps later colons in the value. For "   fraction done: 0.25" the colon is at 16, k is 3
  // and v is 18, giving "fraction done" and "0.25".
  while (std::getline(in, line)) {
    if (line.rfind("1) -", 0) == 0) {
      inside = true;
      t.present = true;
      continue;
    }
    if (!inside) continue;
    if (line.rfind("2) -", 0) == 0) break;
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    size_t k = line.find_first_not_of(' ');
    size_t v = line.find_first_not_of(' ', colon + 1);
    t.fields[line.substr(k, colon - k)] = v == std::string::npos ? "" : line.substr(v);
  }
  return t;
}

bool boinc_client::wait_task(const std::function<bool(const task_info &)> &cond, double seconds, task_info *last) {
  task_info t;
  bool ok = wait_until(
      [&] {
        t = task();
        // The condition is called only with a task present, so callers need not check; after a
        // timeout the last reading may still be an absent task.
        return t.present && cond(t);
      },
      seconds);
  if (last != nullptr) *last = t;
  return ok;
}

bool boinc_client::wait_running(double seconds) {
  return wait_task([](const task_info &t) { return t.active_state() == "EXECUTING"; }, seconds);
}

boinc_client::progress_trace boinc_client::watch_until_finished(const std::function<void(const task_info &)> &each,
                                                                double seconds) {
  progress_trace tr;
  // Zeros and repeats are dropped, and each value is compared with the last one kept. Readings 0,
  // 0.1, 0.1, 0.3, 0.2 leave 0.1, 0.3, 0.2 and set fell, which both series share.
  auto note = [&](std::vector<double> &seen, double v) {
    if (v <= 0 || (!seen.empty() && v == seen.back())) return;
    if (!seen.empty() && v < seen.back()) tr.fell = true;
    seen.push_back(v);
  };
  tr.finished = wait_task(
      [&](const task_info &t) {
        // The callback also gets the finishing reading, which is not added to the series.
        if (each) each(t);
        if (t.finished()) return true;
        note(tr.fractions, t.number("fraction done"));
        note(tr.cpu, t.number("current CPU time"));
        return false;
      },
      seconds);
  return tr;
}

bool boinc_client::wait_finished(double seconds) {
  return wait_task([](const task_info &t) { return t.finished(); }, seconds);
}

void boinc_client::task_op(const std::string &op) {
  int status = 0;
  boinccmd({"--task", project_url, result_name, op}, &status);
  if (status != 0) throw std::runtime_error("boinccmd --task " + op + " failed");
}

result_record boinc_client::result() {
  std::string state = read_file(data_dir() + "/client_state.xml");
  result_record r;
  for (size_t pos = state.find("<result>"); pos != std::string::npos; pos = state.find("<result>", pos + 1)) {
    size_t end = state.find("</result>", pos);
    if (end == std::string::npos) break;
    if (xml_field(state, "name", pos, end) != result_name) continue;
    std::string s = xml_field(state, "state", pos, end);
    // Without a state the record keeps its -1, so wait_result goes on polling.
    if (s.empty()) break;
    r.state = std::atoi(s.c_str());
    r.exit_status = std::atoi(xml_field(state, "exit_status", pos, end).c_str());
    r.elapsed = std::atof(xml_field(state, "final_elapsed_time", pos, end).c_str());
    r.stderr_out = xml_field(state, "stderr_out", pos, end);
    break;
  }
  return r;
}

bool boinc_client::wait_result(double seconds) {
  // State 3 is a compute error, so true means the computation is over, not that it succeeded. This
  // reads the file and needs no answer from the client, unlike wait_finished.
  return wait_until([&] { return result().state >= 3; }, seconds);
}

std::vector<sandbox_process> boinc_client::apps(const std::string &comm) const {
  std::vector<sandbox_process> list;
  if (!sandbox_) return list;
  for (const sandbox_process &p : sandbox_->processes())
    if (p.pid != client_ && (comm.empty() || p.comm == comm)) list.push_back(p);
  return list;
}

bool boinc_client::wait_no_apps(double seconds) {
  // Holds at once when the client was never started, since apps() is then empty.
  return wait_until([&] { return apps().empty(); }, seconds);
}

std::string boinc_client::read_file(const std::string &path) const {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string boinc_client::diagnostics() {
  std::string text = "--- client log (end):\n" + tail(client_log(), 4000);
  text += "--- boinccmd --get_tasks:\n" + boinccmd({"--get_tasks"});
  text += "--- slot stderr.txt (end):\n" + tail(read_file(slot_dir() + "/stderr.txt"), 2000);
  text += "--- processes:\n";
  for (const sandbox_process &p : apps()) text += std::to_string(p.pid) + " " + p.comm + " " + p.state + "\n";
  return text;
}
