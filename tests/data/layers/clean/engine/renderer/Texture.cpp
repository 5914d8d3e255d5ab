#include "renderer/Texture.h"
#include "Texture.h"
