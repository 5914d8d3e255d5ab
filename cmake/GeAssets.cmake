# Resources made at build time. Every generator writes into a staging folder; the
# resource pack builder then packs it into res/game.data beside the program (the
# resource root is the folder that holds res/, by default the program's own folder).
# Sounds stay out of the pack (the audio layer opens them by path) and are copied loose.
#
# The game's data set: tools/gamedata writes the data files from assets/gamedata,
# checks every map (layout, the way through, a reference defence that must win) and
# fails the build when one does not pass.
set(GE_STAGE_DIR ${PROJECT_BINARY_DIR}/res-stage)
set(GE_RES_DIR ${PROJECT_BINARY_DIR}/bin/res)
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

set(GE_PACK_FILE ${GE_RES_DIR}/game.data)
add_custom_command(
  OUTPUT ${GE_PACK_FILE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${GE_RES_DIR}
  COMMAND packres ${GE_STAGE_DIR} ${GE_PACK_FILE}
  DEPENDS packres ${GE_GAMEDATA_STAMP}
  COMMENT "Building the resource pack res/game.data"
  VERBATIM)
add_custom_target(assets ALL DEPENDS ${GE_PACK_FILE})
