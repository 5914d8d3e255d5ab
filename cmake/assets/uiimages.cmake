# The widgets' built-in images (the scroll bar's cap and body), drawn by tools/uiimages and
# compiled into the widget library as base64 PNG text.
set(GE_UI_IMAGES_DIR ${PROJECT_BINARY_DIR}/generated)
set(GE_UI_IMAGES_SRC ${GE_UI_IMAGES_DIR}/ScrollBarImages.cpp)
add_custom_command(
  OUTPUT ${GE_UI_IMAGES_SRC}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${GE_UI_IMAGES_DIR}
  COMMAND uiimages --source ${GE_UI_IMAGES_SRC} --png-dir ${GE_UI_IMAGES_DIR}
  DEPENDS uiimages
  COMMENT "Drawing the scroll bar's images"
  VERBATIM)
target_sources(ge2d_ui PRIVATE ${GE_UI_IMAGES_SRC})
