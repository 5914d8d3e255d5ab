#include "scene/Node.h"
#include "ads/Sdk.h"
