#include "ads/Sdk.h"
#include "game/play/Rules.h"
