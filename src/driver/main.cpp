/*
 * Hands the command line and the console streams to runSseval and returns its status.
 */
#include <iostream>
#include <string>
#include <vector>

#include "common/ConsoleBuffer.h"
#include "driver/CommandLine.h"

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv, argv + argc);
    const sseval::TiedConsole console;
    return sseval::runSseval(args, std::cout, std::cerr);
}
