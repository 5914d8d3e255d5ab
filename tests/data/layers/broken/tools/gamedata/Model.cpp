#include "game/rules/Rules.h"
#include "game/stage/Stage.h"
