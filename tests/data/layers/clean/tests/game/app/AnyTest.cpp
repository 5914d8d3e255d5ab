#include "ads/Sdk.h"
#include "director/Console.h"
