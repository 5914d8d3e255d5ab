/*
 * Reaches scene/Node.h and core/Log.h too, through director/Console.h.
 */
#pragma once
#include "director/Console.h"
struct Label {};
