/*
 * Hands the program's arguments and the standard streams to runSimulate and returns its exit
 * status.
 */
#include <iostream>
#include <string>
#include <vector>

#include "common/ConsoleBuffer.h"
#include "simulate/Simulate.h"

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv, argv + argc);
    const sseval::TiedConsole console;
    return sseval::runSimulate(args, std::cout, std::cerr);
}
