/*
 * Passes ads/core/Runtime.h on to its includers; Layer itself is empty.
 */
#pragma once
#include "ads/core/Runtime.h"
struct Layer {};
