#include "game/play/Rules.h"
