// The log writes to the director's console when there is one; fuzz targets have no
// director, so the console here does nothing.

#include "director/Console.h"

namespace ge2d {

Console::Console() = default;
Console::~Console() = default;
void Console::log(const char*) {}

}  // namespace ge2d
