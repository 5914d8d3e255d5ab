#include "scene/Node.h"
#include "unknown/Elsewhere.h"
