// Test helper: what a piece of code prints on standard output.
#pragma once
#include <functional>
#include <string>

// Runs body and returns its standard output; stdout is flushed on both sides so that nothing buffered
// before leaks in and nothing printed inside is left behind.
std::string captured(const std::function<void()> &body);
