// quorvel-tool's entry point: the command word chooses one of verify, compare, reduce, new and split.
#pragma once

int tool_main(int argc, char **argv);
