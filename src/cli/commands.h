// The command layer: the dispatcher and one entry operation per command.
// Each entry takes the arguments after its command word, writes its success
// line to out (and warnings, where it has any, to err) and ends any other
// way by throwing util::Exit or util::Fatal.
#pragma once
#include <ostream>
#include <string>
#include <vector>

namespace tessaloom::cli {

using Args = std::vector<std::string>;

// Runs one command. args[0] is the program name. Returns the exit status;
// this is the one place where endings become messages and statuses.
int run(const Args& args, std::ostream& out, std::ostream& err);

void runInit(const Args& args, std::ostream& out);
void runValidate(const Args& args, std::ostream& out, std::ostream& err);
// generate also shows its steps on err (see progress.h).
void runGenerate(const Args& args, std::ostream& out, std::ostream& err);
void runSPDX(const Args& args, std::ostream& out);

}  // namespace tessaloom::cli
