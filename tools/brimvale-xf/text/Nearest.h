#pragma once

#include <string>
#include <vector>

namespace cli {

// The candidate a mistyped word most likely meant: the closest within a typo or two (edit
// distance at most 1, or a third of the word's length), else the shortest that starts with
// the word; empty when none is that close.
std::string Nearest(const std::string& word, const std::vector<std::string>& candidates);

// "; did you mean NAME?" for Nearest's answer, or "" when there is none.
std::string DidYouMean(const std::string& word, const std::vector<std::string>& candidates);

}  // namespace cli
