# Helpers that make libraries, programs and test suites from the sources of a folder,
# so that adding a file never needs an edit here.

set(GE_WARNINGS -Wall -Wextra -Wno-unused-parameter)
if(GE_WERROR)
  list(APPEND GE_WARNINGS -Werror)
endif()

# ge_add_library(name dir [TOP_ONLY]): a static library of every .cpp/.c under dir (with
# TOP_ONLY, of dir itself only, when its subfolders are libraries of their own).
function(ge_add_library name dir)
  cmake_parse_arguments(ARG "TOP_ONLY" "" "" ${ARGN})
  if(ARG_TOP_ONLY)
    file(GLOB srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/${dir}/*.c)
  else()
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
         ${PROJECT_SOURCE_DIR}/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/${dir}/*.c)
  endif()
  if(NOT srcs)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/stub_${name}.cpp)
    if(NOT EXISTS ${stub})
      file(WRITE ${stub} "// ${name} has no sources yet\n")
    endif()
    set(srcs ${stub})
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/engine ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${GE_WARNINGS})
endfunction()

# ge_add_program(name dir LIBS ...): an executable of every .cpp under dir.
function(ge_add_program name dir)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
  add_executable(${name} ${srcs})
  target_compile_options(${name} PRIVATE ${GE_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
endfunction()
