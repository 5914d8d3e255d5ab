// The fuzz targets run without a director, so the log has no console to forward to; this
// stands in for the console's entry points the log needs (never reached: no console is
// ever installed). The destructor is the class's key function: defining it here gives the
// log the class's type information, which the sanitizers' checks of the virtual call use.

#include "director/Console.h"

ge2d::Console::Console() = default;
ge2d::Console::~Console() = default;
void ge2d::Console::log(const char*) {}
