// The fuzz targets run without a director, so the log has no console to forward to; this
// stands in for the console's one entry point the log calls (never reached: no console
// is ever installed).

#include "director/Console.h"

void ge2d::Console::log(const char*) {}
