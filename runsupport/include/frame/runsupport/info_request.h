#pragma once
// A command tail that asks what the program is rather than asking it to
// run: exactly " --help" or " --version", one argument and nothing else.
// Every other tail, "--h" or " --help x" among them, keeps its DOS meaning,
// so no batch job that passes such a key changes behaviour.

#include <string_view>

namespace runsupport {

// When the host's command tail is an info request, writes on standard output
// `usage` followed by where to report bugs, or the version as GNU tools give
// it ("<program> (kestav) <version>", the copyright, the licence and the
// absence of warranty), and ends the process with exit status 0, before any
// file is looked at. When standard output does not take it all, says so on
// standard error and ends with 1. Otherwise returns at once and has done
// nothing. Called by a program's entry, before StartRun.
void AnswerInfoRequest(std::string_view program, std::string_view usage);

}  // namespace runsupport
