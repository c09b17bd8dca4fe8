// What quorvel prints about itself: the banner of every start, the build line of -v, the usage text of -h.
#pragma once

void print_banner();
void print_build_line();
void print_usage();
