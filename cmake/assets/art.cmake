# The game's art: tools/artgen draws every image of assets/art/manifest.txt from the
# drawings beside it (rsvg-convert for SVG, qrencode for the QR code), with words set
# through a fontconfig file that sees only the two Debian faces below; tools/sheetpack
# then packs the common sheet and the three language sheets (untrimmed, unrotated, and as
# small as the frames allow rather than a power of two: a texture then holds only what is
# drawn, a third less memory), and the loose images go beside them into the staging folder.
set(GE_ART_DIR ${PROJECT_BINARY_DIR}/art)
set(GE_ART_LATIN_FACE /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf)
set(GE_ART_CHINESE_FACE /usr/share/fonts/truetype/wqy/wqy-microhei.ttc)
get_filename_component(GE_ART_LATIN_DIR ${GE_ART_LATIN_FACE} DIRECTORY)
get_filename_component(GE_ART_CHINESE_DIR ${GE_ART_CHINESE_FACE} DIRECTORY)
configure_file(${PROJECT_SOURCE_DIR}/assets/art/fonts.conf.in ${GE_ART_DIR}/fonts.conf @ONLY)

file(GLOB GE_ART_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/art/*)
set(GE_ART_STAMP ${PROJECT_BINARY_DIR}/art.stamp)
set(GE_ART_PACK_COMMANDS "")
foreach(sheet common english chinese cnt)
  list(APPEND GE_ART_PACK_COMMANDS
       COMMAND sheetpack --no-trim --npot --max-size 4096 ${GE_ART_DIR}/frames/${sheet} ${GE_STAGE_DIR}/${sheet})
endforeach()
add_custom_command(
  OUTPUT ${GE_ART_STAMP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${GE_STAGE_DIR}
  COMMAND artgen --art ${PROJECT_SOURCE_DIR}/assets/art --out ${GE_ART_DIR}
          --fonts-conf ${GE_ART_DIR}/fonts.conf
          --latin-face ${GE_ART_LATIN_FACE} --chinese-face ${GE_ART_CHINESE_FACE}
  ${GE_ART_PACK_COMMANDS}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${GE_ART_DIR}/loose ${GE_STAGE_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${GE_ART_STAMP}
  DEPENDS artgen sheetpack ${GE_ART_SOURCES} ${GE_ART_DIR}/fonts.conf
  COMMENT "Drawing the game's art and packing its sheets"
  VERBATIM)
ge_add_asset_outputs(${GE_ART_STAMP})
