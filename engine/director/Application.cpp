// The core's share of the application object; the platform layer defines the rest.

#include "director/Application.h"

#include "core/base/AutoreleasePool.h"

namespace ge2d {

Application* Application::s_sharedApplication = nullptr;

ApplicationProtocol::~ApplicationProtocol() {
    PoolManager::destroyInstance();
}

void ApplicationProtocol::initGLContextAttrs() {}

Application* Application::getInstance() {
    return s_sharedApplication;
}

}  // namespace ge2d
