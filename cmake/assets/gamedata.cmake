# The game's data set: tools/gamedata writes the data files from assets/gamedata,
# checks every map (layout, the way through, a reference defence that must win) and
# fails the build when one does not pass.
file(GLOB_RECURSE GE_GAMEDATA_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/gamedata/*)
set(GE_GAMEDATA_STAMP ${PROJECT_BINARY_DIR}/gamedata.stamp)
add_custom_command(
  OUTPUT ${GE_GAMEDATA_STAMP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${GE_STAGE_DIR}
  COMMAND gamedata generate --assets ${PROJECT_SOURCE_DIR}/assets/gamedata --out ${GE_STAGE_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${GE_GAMEDATA_STAMP}
  DEPENDS gamedata ${GE_GAMEDATA_SOURCES}
  COMMENT "Making the game's data set"
  VERBATIM)
ge_add_asset_outputs(${GE_GAMEDATA_STAMP})
