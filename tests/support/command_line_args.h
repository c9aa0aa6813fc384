// Argument lists for the command-line tests, handed over as a real argv.
#pragma once

#include <string>
#include <vector>

#include "app/startup.h"

// Runs the scan over a real argv, with the null entry after the last argument that C gives.
inline LaunchOptions scan(const std::vector<std::string>& args) {
    std::vector<std::string> storage = {"tiltshot"};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(&s[0]);
    argv.push_back(nullptr);
    return readCommandLine((int)storage.size(), argv.data());
}

// The arguments bracketed one by one, for a failing case's trace.
inline std::string joined(const std::vector<std::string>& args) {
    std::string out;
    for (const std::string& a : args) out += "[" + a + "] ";
    return out;
}
