/*
 * Passes the arguments, both console streams and whether standard error is a terminal to
 * runBatchCommand, and exits with its result.
 */
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "batch/BatchCommand.h"

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv, argv + argc);
    return sseval::runBatchCommand(args, std::cout, std::cerr, ::isatty(STDERR_FILENO) != 0);
}
