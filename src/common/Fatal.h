// The one way library code ends the process: the caller has already printed
// its message on the stream it was given; fatal flushes the console and exits.
#pragma once

[[noreturn]] void fatal(int status = 1);
