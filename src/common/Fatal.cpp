/*
 * Turns an exit status into a RunFailure exception for a caller to catch.
 */
#include "common/Fatal.h"

void fatal(int status)
{
    throw RunFailure(status);
}
