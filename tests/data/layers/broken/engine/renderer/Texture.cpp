#include "renderer/Texture.h"
#include "Texture.h"
#include "scene/Node.h"
