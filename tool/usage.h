// quorvel-tool's banner and usage text (-h, or no command).
#pragma once

void print_tool_usage();
