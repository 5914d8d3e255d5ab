#include "core/Log.h"
#include "director/Console.h"
