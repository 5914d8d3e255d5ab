#include "game/rules/Rules.h"
#include "core/Log.h"
