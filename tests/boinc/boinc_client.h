// Debian's real BOINC client (boinc, boinccmd) for tests: a data directory written by hand with one project at
// 127.0.0.1, one app version, one workunit and one result, and the client started in a sandbox of its own, so
// that several tests run side by side. There is no project server: the task starts from the hand-written
// state and its output file stays in the project directory (uploads cannot reach anything).
// Facts of client 7.20.5 that the data directory follows: without the account file the project is dropped;
// a file whose <nbytes> differs from its size is deleted; <user_run_request>1 keeps a busy machine from
// suspending the task; an output file without <upload_when_present/> and an upload URL (the client takes a
// URL for an upload one only when it names file_upload_handler) is deleted at the task's end.
#pragma once
#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "boinc/sandbox.h"

// Deadlines for waits, generous because the suite runs on a loaded 2-core machine (quorvel runs at the lowest
// priority: 20 s of its work took 500 s of wall time on the development machine under a load of 50). A wait
// polls its condition and returns as soon as it holds.
constexpr double start_deadline = 120;    // seconds for a client to start a task or act on a request
constexpr double finish_deadline = 1200;  // seconds for a task to end

// A file of the app version or of the workunit: copied from source, or written with text when source is "".
struct task_file {
  std::string name;       // physical name in the project directory
  std::string open_name;  // logical name the app resolves ("" when the app opens it by its physical name)
  std::string source;
  std::string text;
  bool main_program = false;  // app version files only: the program the client starts
};

struct task_setup {
  std::string app_name = "qvtest";
  int version_num = 100;             // of the app version the workunit and the result name
  std::vector<task_file> app_files;  // the app version's files, one of them the main program
  std::vector<task_file> inputs;     // the workunit's input files
  std::string output_open_name = "out";  // logical name of the result's one output file
  std::string command_line;              // the workunit's command line
  double disk_interval = 60;             // checkpoint period (global_prefs_override.xml), in seconds
  // A suspended task stays in memory (stopped) instead of being told to quit once it has checkpointed.
  bool leave_apps_in_memory = false;
  // The app and its version from projects/<project>/app_info.xml (anonymous platform) instead of
  // client_state.xml: when app_info is not empty it is written as that file, and the app version files are
  // only copied into the project directory (under the names app_info gives them).
  std::string app_info;
};

// One task as boinccmd --get_tasks shows it; every "key: value" line of the task is a field.
struct task_info {
  bool present = false;
  std::map<std::string, std::string> fields;
  std::string get(const std::string &key) const;
  double number(const std::string &key) const;  // 0 when missing
  // The active task's state ("EXECUTING", "SUSPENDED", ...; "UNINITIALIZED" before it starts and after it ends).
  std::string active_state() const { return get("active_task_state"); }
  bool finished() const;  // computation over: the result's state is past "downloaded"
};

// The result as the client records it in client_state.xml.
struct result_record {
  int state = -1;         // 2 ready to run, 3 compute error, 4 output uploading, 5 uploaded
  int exit_status = 0;    // the app's exit status (its boinc_finish status)
  double elapsed = 0;     // wall seconds the task ran, over all its starts
  std::string stderr_out; // what the client kept of the app's standard error
};

class boinc_client {
 public:
  static constexpr const char *project_url = "http://127.0.0.1/qvtest/";
  static constexpr const char *project_dir_name = "127.0.0.1_qvtest";
  static constexpr const char *platform = "x86_64-pc-linux-gnu";
  static constexpr const char *workunit_name = "qvtest_wu";
  static constexpr const char *result_name = "qvtest_wu_0";

  explicit boinc_client(const task_setup &setup);  // writes the data directory; the client is not started
  ~boinc_client();                                  // kills the client and every app; removes the directory
  boinc_client(const boinc_client &) = delete;
  boinc_client &operator=(const boinc_client &) = delete;

  void start();         // starts the client (again) on the data directory
  void kill_client();   // SIGKILL to the client only (its apps go on until they miss its heartbeat)
  bool client_running();
  pid_t client_pid() const { return client_; }

  // boinccmd with these arguments against this client; its standard output.
  std::string boinccmd(const std::vector<std::string> &args, int *status = nullptr);
  task_info task();  // the one task, from --get_tasks (present false when the client does not answer)
  // Polls task() until cond holds or seconds pass; the last reading goes to *last. False on timeout.
  bool wait_task(const std::function<bool(const task_info &)> &cond, double seconds, task_info *last = nullptr);
  bool wait_running(double seconds = start_deadline);  // EXECUTING
  // Polls until the task's computation is over, collecting the fraction done and CPU time it shows while
  // it runs; each reading also goes to each (when given).
  struct progress_trace {
    bool finished = false;
    std::vector<double> fractions;  // every new fraction done above 0, in the order seen
    std::vector<double> cpu;        // every new current CPU time above 0
    bool fell = false;              // a reading lower than the one before
  };
  progress_trace watch_until_finished(const std::function<void(const task_info &)> &each = nullptr,
                                      double seconds = finish_deadline);
  bool wait_finished(double seconds = finish_deadline);
  // boinccmd --task URL NAME op, for op suspend, resume or abort.
  void task_op(const std::string &op);

  result_record result();  // from client_state.xml (state -1 when the result is not there)
  bool wait_result(double seconds = finish_deadline);  // until client_state.xml shows the computation over

  // Every live process of the sandbox except the client itself; with comm given, those of that name only.
  std::vector<sandbox_process> apps(const std::string &comm = "") const;
  bool wait_no_apps(double seconds = start_deadline);

  std::string data_dir() const { return dir_ + "/data"; }
  std::string project_dir() const { return data_dir() + "/projects/" + project_dir_name; }
  std::string slot_dir() const { return data_dir() + "/slots/0"; }  // the slot of the one task
  std::string output_path() const { return project_dir() + "/" + result_name + "_0"; }
  std::string read_file(const std::string &path) const;  // "" when missing
  std::string output() const { return read_file(output_path()); }
  std::string client_log() const { return read_file(dir_ + "/client.log"); }
  // Client log, the task and the slot's stderr.txt, for a failing assertion's message.
  std::string diagnostics();

 private:
  void write_data_dir(const task_setup &setup);
  std::string dir_;
  std::unique_ptr<sandbox> sandbox_;
  pid_t client_ = -1;
};

// Polls cond every 0.1 s until it holds or seconds pass. False on timeout.
bool wait_until(const std::function<bool()> &cond, double seconds);
