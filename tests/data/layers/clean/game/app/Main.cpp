#include "ads/Sdk.h"
#include "game/rules/Rules.h"
