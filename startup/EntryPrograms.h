#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmo::startup {

// The executables an entry's programs (its Exec and TryExec, as written) stand for, found as the
// running-app registry finds an entry's binaries: a bare name on the search path, links resolved,
// each once; programs not found give none. A shell or a script interpreter gives none either: it
// runs whatever its arguments say, so a process of it is not the entry's program.
std::vector<std::string> entryExecutables(const std::vector<std::string>& programs,
                                          const std::vector<std::string>& searchPath);

// sh, bash, python3.11, perl5.36 and their like, by an executable's path.
bool isInterpreter(std::string_view executable);

} // namespace velmo::startup
