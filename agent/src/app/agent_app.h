#pragma once

#include <string>
#include <vector>

namespace twk::agent {

// The whole program: parses the command line and runs the chosen mode. Returns the exit status
// (2 for a bad command line).
int runAgent(const std::vector<std::string>& args);

}  // namespace twk::agent
