// The fixed names of a quorvel task (see task_names.h).
#include "wrapper/task_names.h"

const std::string app_name = "halvekor_quorvel_1.05_arm-android-linux-gnu";

const char *const logical_input_name = "in";
const char *const staged_input_name = "input.txt";
const char *const logical_command_name = "cmd";
const char *const staged_command_name = "quorvel-command-line.txt";
const char *const logical_result_name = "zth_quorvel.out";
