// "Did you mean": the known word nearest to a misspelt one.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lumivex::tool {

// The edit distance of a and b: insertions, deletions, substitutions and
// swaps of two neighbouring characters, each counting one.
size_t editDistance(const std::string& a, const std::string& b);

// The candidate nearest to `word`, if it is near enough to be what was
// meant: at most two edits, and fewer than half of the word's characters
// (leading dashes not counted). The first of equally near candidates wins.
std::optional<std::string> nearest(const std::string& word, const std::vector<std::string>& candidates);

}  // namespace lumivex::tool
