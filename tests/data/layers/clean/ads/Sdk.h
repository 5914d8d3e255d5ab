/*
 * Also reaches ads/core/Runtime.h, through ads/ad/Layer.h; Sdk itself is empty.
 */
#pragma once
#include "ads/ad/Layer.h"
#include "core/Log.h"
struct Sdk {};
