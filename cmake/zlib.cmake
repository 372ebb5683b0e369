# zlib and its minizip for the cross builds (Windows, armel), for reading
# KMZ. Windows links Debian's libz-mingw-w64-dev; armel, which has no
# such package, compiles zlib from Debian's source package, and both
# compile minizip's reading half from it (tools/debian-source.sh unpacks
# and checks it).
include(${CMAKE_CURRENT_LIST_DIR}/debian-source.cmake)
wendrik_debian_source(zlib WENDRIK_ZLIB_SOURCE)
set(zlib_dir ${WENDRIK_ZLIB_SOURCE}/zlib)
if(WIN32)
  find_package(ZLIB REQUIRED)
  set(WENDRIK_ZLIB ZLIB::ZLIB)
else()
  add_library(zlib STATIC
    ${zlib_dir}/adler32.c ${zlib_dir}/crc32.c ${zlib_dir}/inffast.c ${zlib_dir}/inflate.c
    ${zlib_dir}/inftrees.c ${zlib_dir}/zutil.c)
  target_include_directories(zlib SYSTEM PUBLIC ${zlib_dir})
  target_compile_definitions(zlib PRIVATE HAVE_UNISTD_H HAVE_STDARG_H)
  set(WENDRIK_ZLIB zlib)
endif()
# The reading half only; file access comes from our own functions, so the
# library's 64-bit stdio calls are never needed (IOAPI_NO_64).
add_library(minizip STATIC ${zlib_dir}/contrib/minizip/unzip.c ${zlib_dir}/contrib/minizip/ioapi.c)
target_include_directories(minizip SYSTEM PUBLIC ${zlib_dir}/contrib)
target_compile_definitions(minizip PRIVATE IOAPI_NO_64 NOUNCRYPT)
target_link_libraries(minizip PUBLIC ${WENDRIK_ZLIB})
