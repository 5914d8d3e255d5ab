# Third-party libraries, all from Debian packages (see scripts/setup).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(EGL       REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(GLESV2    REQUIRED IMPORTED_TARGET glesv2)
pkg_check_modules(SDL2      REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(ZLIB      REQUIRED IMPORTED_TARGET zlib)
# The resource pack is inflated whole at every start: libdeflate does it in one fast call.
pkg_check_modules(DEFLATE   REQUIRED IMPORTED_TARGET libdeflate)
pkg_check_modules(PNG       REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(JPEG      REQUIRED IMPORTED_TARGET libjpeg)
# libsquish writes the S3TC blocks the image tests decode; the engine itself never calls it.
pkg_check_modules(SQUISH    REQUIRED IMPORTED_TARGET libsquish)
pkg_check_modules(FREETYPE  REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(TINYXML2  REQUIRED IMPORTED_TARGET tinyxml2)
# The art tool loads its fontconfig file itself before rsvg-convert is handed it.
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(MINIZIP   REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(XXHASH    REQUIRED IMPORTED_TARGET libxxhash)
pkg_check_modules(OPENAL    REQUIRED IMPORTED_TARGET openal)
pkg_check_modules(MPG123    REQUIRED IMPORTED_TARGET libmpg123)
pkg_check_modules(SQLITE3   REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(CURL      REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(CRYPTO    REQUIRED IMPORTED_TARGET libcrypto)
find_package(nlohmann_json 3 REQUIRED)
# The ad SDK's tests serve its endpoints from a loopback server (plain and TLS).
pkg_check_modules(HTTPLIB   IMPORTED_TARGET cpp-httplib)
pkg_check_modules(OPENSSL   IMPORTED_TARGET openssl)
find_path(UTHASH_INCLUDE_DIR uthash.h REQUIRED)

add_library(ge2d_deps INTERFACE)
# SDL2's headers only: the platform layer loads the library when a window or a URL first
# needs it (engine/platform/SdlLibrary.h), so no start pays for it.
target_include_directories(ge2d_deps INTERFACE ${UTHASH_INCLUDE_DIR} ${SDL2_INCLUDE_DIRS})
target_compile_options(ge2d_deps INTERFACE ${SDL2_CFLAGS_OTHER})
target_link_libraries(ge2d_deps INTERFACE
  PkgConfig::EGL PkgConfig::GLESV2 PkgConfig::ZLIB PkgConfig::DEFLATE PkgConfig::PNG PkgConfig::JPEG
  PkgConfig::FREETYPE PkgConfig::TINYXML2 PkgConfig::MINIZIP PkgConfig::XXHASH
  PkgConfig::OPENAL PkgConfig::MPG123 Threads::Threads ${CMAKE_DL_LIBS}
  PkgConfig::SQUISH)
