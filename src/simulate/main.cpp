#include <iostream>
#include <string>
#include <vector>

#include "common/ConsoleBuffer.h"
#include "simulate/Simulate.h"

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv, argv + argc);
    const TiedConsole console;
    return runSimulate(args, std::cout, std::cerr);
}
