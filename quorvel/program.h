// quorvel's settings of the support library (support/program.h).
#pragma once
#include "support/program.h"

extern const program_settings quorvel_program;
