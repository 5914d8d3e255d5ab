#include "game/rules/Rules.h"
