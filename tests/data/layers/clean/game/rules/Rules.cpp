#include "core/Log.h"
#include "unknown/Elsewhere.h"
#include <core/Log.h>
#include <vector>
