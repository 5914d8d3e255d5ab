# Resources made at build time. Every generator writes into a staging folder; the
# resource pack builder then packs it into res/game.data beside the program (the
# resource root is the folder that holds res/, by default the program's own folder).
# Files that must stay loose (sounds, which the audio layer opens by path) are written
# straight into res/.
#
# Each family of resources has its own file in cmake/assets/: it adds a custom command
# that writes into GE_STAGE_DIR (or GE_RES_DIR for loose files) and registers its output
# (a stamp or the files) with ge_add_asset_outputs, so the pack waits for it.
set(GE_STAGE_DIR ${PROJECT_BINARY_DIR}/res-stage)
set(GE_RES_DIR ${PROJECT_BINARY_DIR}/bin/res)
set_property(GLOBAL PROPERTY GE_ASSET_OUTPUTS "")

function(ge_add_asset_outputs)
  set_property(GLOBAL APPEND PROPERTY GE_ASSET_OUTPUTS ${ARGN})
endfunction()

file(GLOB GE_ASSET_FILES ${PROJECT_SOURCE_DIR}/cmake/assets/*.cmake)
list(SORT GE_ASSET_FILES)
foreach(asset_file ${GE_ASSET_FILES})
  include(${asset_file})
endforeach()

get_property(GE_ASSET_OUTPUTS_LIST GLOBAL PROPERTY GE_ASSET_OUTPUTS)
set(GE_PACK_FILE ${GE_RES_DIR}/game.data)
add_custom_command(
  OUTPUT ${GE_PACK_FILE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${GE_RES_DIR}
  COMMAND packres ${GE_STAGE_DIR} ${GE_PACK_FILE}
  DEPENDS packres ${GE_ASSET_OUTPUTS_LIST}
  COMMENT "Building the resource pack res/game.data"
  VERBATIM)
add_custom_target(assets ALL DEPENDS ${GE_PACK_FILE})
