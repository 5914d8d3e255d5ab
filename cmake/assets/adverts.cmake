# The game's settings: assets/settings/settings.csv (the six rewarded slots' placement ids, the
# review and fan-page addresses, the community key and the device idiom) goes into the pack for
# the game, and tools/promolist writes the ad SDK's shipped list from its ids, loose in res/
# where the SDK looks for "lvpromo.plist". The build fails on a malformed settings file.
set(GE_ADS_DIR ${PROJECT_SOURCE_DIR}/assets/ads)
set(GE_SETTINGS_FILE ${PROJECT_SOURCE_DIR}/assets/settings/settings.csv)
set(GE_ADS_STAMP ${PROJECT_BINARY_DIR}/adverts.stamp)
add_custom_command(
  OUTPUT ${GE_ADS_STAMP}
  BYPRODUCTS ${GE_RES_DIR}/lvpromo.plist ${GE_STAGE_DIR}/settings.csv
  COMMAND ${CMAKE_COMMAND} -E make_directory ${GE_STAGE_DIR} ${GE_RES_DIR}
  COMMAND promolist ${GE_SETTINGS_FILE} ${GE_ADS_DIR}/lvpromo.plist.in ${GE_RES_DIR}/lvpromo.plist
  COMMAND ${CMAKE_COMMAND} -E copy ${GE_SETTINGS_FILE} ${GE_STAGE_DIR}/settings.csv
  COMMAND ${CMAKE_COMMAND} -E touch ${GE_ADS_STAMP}
  DEPENDS promolist ${GE_SETTINGS_FILE} ${GE_ADS_DIR}/lvpromo.plist.in
  COMMENT "Writing the ad SDK's shipped list from the game's settings"
  VERBATIM)
ge_add_asset_outputs(${GE_ADS_STAMP})
