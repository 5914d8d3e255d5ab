#include "scene/Node.h"
#include "ads/Sdk.h"
#include "bench/Bench.h"
#include <scene/Node.h>
#include <vector>
// The compiler needs no space after include, so neither does the check.
// clang-format off
#include<director/Console.h>
