/*
 * Stops any running adverts before the choice goes back to its default.
 */
#include "game/app/Singletons.h"

#include "game/app/adverts/AdvertChoice.h"

namespace kolva {

void ResetAppLayer() {
    stopAdverts();
    chooseAdverts("sdk");
}

}  // namespace kolva
