/*
 * Defines the globals that settings.h declares, with the values they hold until other code changes
 * them.
 */
#include "support/settings.h"

uint64_t p_min = 0, p_max = 0;
uint64_t range_start = 0;
uint32_t n_min = 0, n_max = 0;
uint32_t factor_count = 0;
uint32_t term_count = 0;
uint32_t save_period = 300;
uint32_t b_term = 0;
int verbose_opt = 0;
int quiet_opt = 0;
const char *checkpoint_file_name = "checkpoint.txt";
const char *factors_file_name = nullptr;
