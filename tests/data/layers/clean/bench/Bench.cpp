#include "game/screens/Menu.h"
#include "ads/Sdk.h"
