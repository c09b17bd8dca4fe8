// Process settings: scheduling priority and processor affinity.
#pragma once

// level = number of -Z minus number of -z; a refused value passes silently.
void set_priority(int level);
// Accepted for -A; this platform's build does not pin processes.
void set_affinity(int cpu);
