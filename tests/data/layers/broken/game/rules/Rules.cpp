#include "scene/Node.h"
#include "ads/Sdk.h"
#include "bench/Bench.h"
