# The game's fonts, from Debian's free fonts under the names the game asks for: DejaVu Sans
# Bold (fonts-dejavu-core) as "arlrdbd.ttf" for the Latin languages, and face 0 of WenQuanYi
# Micro Hei (fonts-wqy-microhei) for simplified and traditional Chinese as "tecuyuanti.ttf"
# and "fzzyft.ttf". The Chinese face is cut to the characters the game draws in it: both
# language tables, printable ASCII (numbers and names put into the texts) and the text the
# code itself draws (assets/fonts/cjk_drawn_text.txt); outlines, hinting and metrics stay as
# they are, so every glyph renders as from the whole collection, and the pack carries 0.1 MB
# of the collection's 5 MB. Characters outside that set do not draw in a label of these faces.
# The whole collection stays loose beside the pack as "system_cjk.ttc", the system font's
# fallback for the characters its face lacks (what a player types into a text-entry view):
# it is read only when system-font text is first drawn. The build fails when a language
# table holds a character its language's face lacks. Also: the statistics display's digits
# image, embedded in the text library, and a bitmap font for the tests.
set(GE_FONT_LATIN /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf)
set(GE_FONT_DIGITS /usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf)
set(GE_FONT_CJK /usr/share/fonts/truetype/wqy/wqy-microhei.ttc)
foreach(font ${GE_FONT_LATIN} ${GE_FONT_DIGITS})
  if(NOT EXISTS ${font})
    message(FATAL_ERROR "Missing ${font}: install fonts-dejavu-core (scripts/setup)")
  endif()
endforeach()
if(NOT EXISTS ${GE_FONT_CJK})
  message(FATAL_ERROR "Missing ${GE_FONT_CJK}: install fonts-wqy-microhei (scripts/setup)")
endif()

set(GE_LANG_DIR ${PROJECT_SOURCE_DIR}/assets/gamedata/lang)
set(GE_CJK_DRAWN_TEXT ${PROJECT_SOURCE_DIR}/assets/fonts/cjk_drawn_text.txt)
# Debian's Python, which python3-fonttools installs into (a python3 earlier on the PATH may
# not have it).
set(GE_FONTTOOLS_PYTHON /usr/bin/python3)
execute_process(COMMAND ${GE_FONTTOOLS_PYTHON} -c "import fontTools.subset"
                RESULT_VARIABLE GE_FONTTOOLS_MISSING OUTPUT_QUIET ERROR_QUIET)
if(GE_FONTTOOLS_MISSING)
  message(FATAL_ERROR "${GE_FONTTOOLS_PYTHON} cannot import fontTools: install python3-fonttools (scripts/setup)")
endif()
set(GE_FONTS_STAMP ${PROJECT_BINARY_DIR}/fonts.stamp)
add_custom_command(
  OUTPUT ${GE_FONTS_STAMP} ${GE_STAGE_DIR}/arlrdbd.ttf ${GE_STAGE_DIR}/tecuyuanti.ttf ${GE_STAGE_DIR}/fzzyft.ttf
         ${GE_RES_DIR}/system_cjk.ttc
  COMMAND ${CMAKE_COMMAND} -E make_directory ${GE_STAGE_DIR} ${GE_RES_DIR}
  COMMAND bmfont check --font ${GE_FONT_LATIN} --table ${GE_LANG_DIR}/english.csv
  COMMAND bmfont check --font ${GE_FONT_CJK} --table ${GE_LANG_DIR}/chinese.csv
  COMMAND bmfont check --font ${GE_FONT_CJK} --table ${GE_LANG_DIR}/chinese_cnt.csv
  COMMAND ${CMAKE_COMMAND} -E copy ${GE_FONT_LATIN} ${GE_STAGE_DIR}/arlrdbd.ttf
  # Every table but FontForge's time stamp kept whole (names, layout, hinting programs), the
  # bounds and metrics headers not recomputed: the cut face differs only in what it lacks.
  COMMAND ${GE_FONTTOOLS_PYTHON} -m fontTools.subset ${GE_FONT_CJK} --font-number=0
          --text-file=${GE_LANG_DIR}/chinese.csv --text-file=${GE_LANG_DIR}/chinese_cnt.csv
          --text-file=${GE_CJK_DRAWN_TEXT} --unicodes=U+0020-007E
          --layout-features=* --name-IDs=* --name-languages=* --glyph-names --notdef-outline
          --no-prune-unicode-ranges --legacy-kern --drop-tables=FFTM --hinting --no-recalc-bounds
          --output-file=${GE_STAGE_DIR}/tecuyuanti.ttf
  COMMAND ${CMAKE_COMMAND} -E copy ${GE_STAGE_DIR}/tecuyuanti.ttf ${GE_STAGE_DIR}/fzzyft.ttf
  COMMAND bmfont check --font ${GE_STAGE_DIR}/tecuyuanti.ttf --table ${GE_LANG_DIR}/chinese.csv
  COMMAND bmfont check --font ${GE_STAGE_DIR}/tecuyuanti.ttf --table ${GE_LANG_DIR}/chinese_cnt.csv
  COMMAND ${CMAKE_COMMAND} -E copy ${GE_FONT_CJK} ${GE_RES_DIR}/system_cjk.ttc
  COMMAND ${CMAKE_COMMAND} -E touch ${GE_FONTS_STAMP}
  DEPENDS bmfont ${GE_LANG_DIR}/english.csv ${GE_LANG_DIR}/chinese.csv ${GE_LANG_DIR}/chinese_cnt.csv
          ${GE_CJK_DRAWN_TEXT}
  COMMENT "Copying the game's fonts, cutting the Chinese face and checking the language tables against them"
  VERBATIM)
ge_add_asset_outputs(${GE_FONTS_STAMP})

# The statistics digits: one row of 12 x 32 cells from '.', in a 999 x 54 image.
set(GE_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
set(GE_STATS_DIGITS_PNG ${GE_GENERATED_DIR}/stats_digits.png)
set(GE_STATS_DIGITS_SRC ${GE_GENERATED_DIR}/StatsDigitsImage.cpp)
add_custom_command(
  OUTPUT ${GE_STATS_DIGITS_PNG} ${GE_STATS_DIGITS_SRC}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${GE_GENERATED_DIR}
  COMMAND bmfont grid --font ${GE_FONT_DIGITS} --size 19 --cell 12x32 --first 46 --image 999x54
          --out ${GE_STATS_DIGITS_PNG} --source ${GE_STATS_DIGITS_SRC} --symbol statsDigitsImage
  DEPENDS bmfont
  COMMENT "Making the statistics digits image"
  VERBATIM)
target_sources(ge2d_text PRIVATE ${GE_STATS_DIGITS_SRC})

# A bitmap font for the tests: printable ASCII of the Latin face, with its kerning.
set(GE_TEST_FONT_DIR ${PROJECT_BINARY_DIR}/test-fonts)
set(GE_TEST_FONT_STAMP ${GE_TEST_FONT_DIR}/latin24.fnt)
add_custom_command(
  OUTPUT ${GE_TEST_FONT_STAMP} ${GE_TEST_FONT_DIR}/latin24.png
  COMMAND ${CMAKE_COMMAND} -E make_directory ${GE_TEST_FONT_DIR}
  COMMAND bmfont fnt --font ${GE_FONT_LATIN} --size 24
          --chars " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~"
          --out ${GE_TEST_FONT_DIR}/latin24
  DEPENDS bmfont
  COMMENT "Making the test bitmap font"
  VERBATIM)
ge_add_asset_outputs(${GE_TEST_FONT_STAMP})

# The fonts alone, for the test programs that read them: a build of one such program (as
# scripts/tsan makes) has them without the whole pack.
add_custom_target(fonts DEPENDS ${GE_FONTS_STAMP} ${GE_TEST_FONT_STAMP})

# The text showcase's bitmap-font number, packed with the game's resources.
set(GE_DEMO_NUMBER_STAMP ${PROJECT_BINARY_DIR}/demo_number.stamp)
add_custom_command(
  OUTPUT ${GE_DEMO_NUMBER_STAMP} ${GE_STAGE_DIR}/demo_number.fnt ${GE_STAGE_DIR}/demo_number.png
  COMMAND ${CMAKE_COMMAND} -E make_directory ${GE_STAGE_DIR}
  COMMAND bmfont fnt --font ${GE_FONT_LATIN} --size 56 --chars "0123456789+-., " --out ${GE_STAGE_DIR}/demo_number
  COMMAND ${CMAKE_COMMAND} -E touch ${GE_DEMO_NUMBER_STAMP}
  DEPENDS bmfont
  COMMENT "Making the text showcase's bitmap font"
  VERBATIM)
ge_add_asset_outputs(${GE_DEMO_NUMBER_STAMP})

# The game's bitmap font "bm_font_1.fnt": numbers on the stage (break seconds, lives, tower
# levels and stocks) and short labels of the screens, printable ASCII of the Latin face.
set(GE_BM_FONT_STAMP ${PROJECT_BINARY_DIR}/bm_font_1.stamp)
add_custom_command(
  OUTPUT ${GE_BM_FONT_STAMP} ${GE_STAGE_DIR}/bm_font_1.fnt ${GE_STAGE_DIR}/bm_font_1.png
  COMMAND ${CMAKE_COMMAND} -E make_directory ${GE_STAGE_DIR}
  COMMAND bmfont fnt --font ${GE_FONT_LATIN} --size 30
          --chars " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~"
          --out ${GE_STAGE_DIR}/bm_font_1
  COMMAND ${CMAKE_COMMAND} -E touch ${GE_BM_FONT_STAMP}
  DEPENDS bmfont
  COMMENT "Making the game's bitmap font"
  VERBATIM)
ge_add_asset_outputs(${GE_BM_FONT_STAMP})
