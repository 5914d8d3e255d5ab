/*
 * Depends on renderer/Texture.h by its include alone; Node is empty.
 */
#pragma once
#include "renderer/Texture.h"
struct Node {};
