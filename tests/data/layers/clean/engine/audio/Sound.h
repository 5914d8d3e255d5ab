/*
 * Passes core/Log.h on to its includers; Sound itself is empty.
 */
#pragma once
#include "core/Log.h"
struct Sound {};
