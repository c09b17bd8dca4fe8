// The fixed names of a quorvel task in its slot directory: the logical names the project ships, where the
// wrapper stages them, and the files quorvel leaves for the wrapper to read.
#pragma once
#include <string>

// Physical name under which quorvel is staged and run; its logical name adds ".orig".
extern const std::string app_name;

extern const char *const logical_input_name;    // "in": the task's term file
extern const char *const staged_input_name;     // "input.txt"
extern const char *const logical_command_name;  // "cmd": the task's command-line file
extern const char *const staged_command_name;   // "quorvel-command-line.txt", read by quorvel without arguments
extern const char *const logical_result_name;   // "zth_quorvel.out": the task's output file

// The files the end of a task reads and writes; relative to the slot directory unless a test moves them.
struct task_paths {
  std::string checkpoint = "checkpoint.txt";  // quorvel removes it only when the whole range is done
  std::string factors = "factors.txt";
  std::string converted = "factors.txt.dos";  // the factors with CR LF line endings
  std::string result;                         // physical path of the result file
};
