#pragma once
#include "director/Console.h"
