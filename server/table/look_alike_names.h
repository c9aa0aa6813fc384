// Names that look alike made one, with ICU's normalization and confusables.
#pragma once

#include <string>

// The name with its compatibility forms made plain (NFKC) and each non-ASCII letter with a plain
// ASCII look-alike written as that one; text that is not UTF-8 as it is.
std::string foldLookAlikes(const std::string& text);
