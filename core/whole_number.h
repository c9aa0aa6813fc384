// Whole decimal numbers as the game reads them, on its command line and in its files.
#pragma once

// Reads the digits at text (no sign, no spaces), moving past them; false when there are none, more
// than nine, or the number is over max.
bool readDigits(const char*& text, int max, int& out);

// Reads text whole as a number from min to max (min at least 0); anything else is a bad value.
bool readWholeNumber(const char* text, int min, int max, int& out);
