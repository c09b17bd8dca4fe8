// The check of a claim that p is a factor of a term (read by support/factor_lines.h), as verify and reduce
// make it: p prime, below 2^56, dividing the term and not the term itself.
#pragma once
#include <cstdint>
#include <string>

#include "support/factor_lines.h"

// What is wrong with the claim that p is a factor of the term: "" when it holds.
std::string factor_problem(uint64_t p, const factor_term &t);
