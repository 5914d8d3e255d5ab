#include "ads/core/Runtime.h"
#include "ads/Sdk.h"
#include "ads/ad/Layer.h"
