#include "game/rules/Rules.h"
#include "game/data/Save.h"
#include "TestServer.h"
