/*
 * Builds the shared record on first call, every pointer null.
 */
#include "scene/SceneServices.h"

namespace ge2d {

SceneServices& sceneServices() {
    static SceneServices services;
    return services;
}

}  // namespace ge2d
