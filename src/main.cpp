/*
 * Runs the command line through cli::run, whose result is the exit status.
 */
#include <iostream>

#include "cli/commands.h"

int main(int argc, char** argv) {
  return tessaloom::cli::run(tessaloom::cli::Args(argv, argv + argc), std::cout, std::cerr);
}
