#include "common/Fatal.h"

#include <cstdlib>
#include <iostream>

void fatal(int status)
{
    std::cout.flush();
    std::cerr.flush();
    std::exit(status);
}
