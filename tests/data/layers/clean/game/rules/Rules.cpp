#include "core/Log.h"
#include "unknown/Elsewhere.h"
