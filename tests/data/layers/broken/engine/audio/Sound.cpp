#include "core/Log.h"
#include "scene/Node.h"
