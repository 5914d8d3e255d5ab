#include "director/Console.h"
#include "text/Label.h"
