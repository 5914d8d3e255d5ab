#include "game/rules/Rules.h"
#include "support/Env.h"
