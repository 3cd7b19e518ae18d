#include "batch/Pool.h"

namespace sseval {

std::string poolIndexHtml(const std::vector<PooledEntry>&, const std::vector<PooledRate>&)
{
    return "<!DOCTYPE html>\n<html></html>\n";
}

} // namespace sseval
