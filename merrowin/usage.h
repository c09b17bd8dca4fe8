// merrowin's banner, the build line of -v and the usage text of -h.
#pragma once

void print_banner();
void print_build_line();
void print_usage();
