#pragma once

#include <string>

namespace twk::testing {

// Where an installed program is: the first of /usr/sbin, /usr/bin, /usr/local/bin, /sbin and
// /bin that holds an executable of that name; empty when none does. Tests and benchmarks run
// tools at fixed places rather than whatever PATH a caller brings.
std::string installedProgram(const std::string& name);

}  // namespace twk::testing
