/*
 * Holds the one shared record, built on the first call.
 */
#include "renderer/RenderServices.h"

namespace ge2d {

RenderServices& renderServices() {
    static RenderServices services;
    return services;
}

}  // namespace ge2d
