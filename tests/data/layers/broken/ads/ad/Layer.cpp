#include "ads/ad/Layer.h"
#include "ads/Sdk.h"
