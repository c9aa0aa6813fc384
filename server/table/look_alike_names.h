// Names that look alike made one, with ICU's normalization and confusables.
#pragma once

#include <string>
#include <vector>

// The name with its compatibility forms made plain (NFKC) and each non-ASCII letter with a plain
// ASCII look-alike written as that one; text that is not UTF-8 as it is.
std::string foldLookAlikes(const std::string& text);

// The one form every look-alike of a name shares, for telling whether two names are one: case
// folded, then reduced to Unicode's confusable skeleton ("ANN", "аnn" and "Ann" are one). Never shown.
std::string lookAlikeKey(const std::string& name);
// Every such form a name has: the one above, and the one its capitals show before folding ("BiII",
// with capital i, is "bill"). Two names are one when they share any.
std::vector<std::string> lookAlikeKeys(const std::string& name);
