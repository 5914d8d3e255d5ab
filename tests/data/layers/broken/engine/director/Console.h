/*
 * Brings in the scene and log headers, though Console uses neither.
 */
#pragma once
#include "scene/Node.h"
#include "core/Log.h"
struct Console {};
