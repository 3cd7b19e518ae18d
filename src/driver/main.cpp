#include <iostream>
#include <string>
#include <vector>

#include "driver/Run.h"

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv, argv + argc);
    return runSseval(args, std::cout, std::cerr);
}
