# The game's sounds: tools/soundgen synthesises each one with sox and encodes it with lame,
# from assets/sounds/sounds.txt. The mp3 files stay loose in res/ (the audio layer opens them
# by path); their source waves stay in sounds-work/ for the tests.
set(GE_SOUNDS_DESCRIPTION ${PROJECT_SOURCE_DIR}/assets/sounds/sounds.txt)
set(GE_SOUNDS_WORK ${PROJECT_BINARY_DIR}/sounds-work)
set(GE_SOUNDS_STAMP ${PROJECT_BINARY_DIR}/sounds.stamp)
set(GE_SOUND_FILES 101 201 202 203 204 205 206 207 208 209 210 211)
list(TRANSFORM GE_SOUND_FILES PREPEND ${GE_RES_DIR}/)
list(TRANSFORM GE_SOUND_FILES APPEND .mp3)
add_custom_command(
  OUTPUT ${GE_SOUNDS_STAMP}
  BYPRODUCTS ${GE_SOUND_FILES}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${GE_RES_DIR} ${GE_SOUNDS_WORK}
  COMMAND soundgen --description ${GE_SOUNDS_DESCRIPTION} --work ${GE_SOUNDS_WORK} --out ${GE_RES_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${GE_SOUNDS_STAMP}
  DEPENDS soundgen ${GE_SOUNDS_DESCRIPTION}
  COMMENT "Making the game's sounds"
  VERBATIM)
ge_add_asset_outputs(${GE_SOUNDS_STAMP})
