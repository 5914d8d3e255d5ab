#include "ads/core/Runtime.h"
#include "TestServer.h"
