/*
 * Fetches the context from the installed runtime; a new context reads back the stored register
 * date.
 */
#include "ads/core/WQSDKContext.h"

#include "ads/core/WQRuntime.h"

WQSDKContext& WQSDKContext::shared() {
    return WQRuntime::get().object<WQSDKContext>();
}

WQSDKContext::WQSDKContext() {
    if (auto date = WQRuntime::get().preferences().getString("kWQSDKUserRegisterDate"))
        userRegisterDate = *date;
}
