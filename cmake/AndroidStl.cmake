# ANDROID_STL=none (the android-arm64 preset): the NDK's toolchain file then
# passes -nostdinc++ and -nostdlib++, so no C++ library is linked, which the
# library needs none of (check-shared-object.sh refuses any C++ runtime
# symbol). The engine does use header-only parts of the standard library
# (<array>, <bit>, <cmath>, <cstdint>), so the NDK's libc++ headers are put
# back on the include path of C++ sources, ahead of the C headers they wrap.
if(ANDROID AND ANDROID_STL STREQUAL "none")
  find_path(LUMIVEX_NDK_CXX_HEADERS cmath
    PATHS "${CMAKE_SYSROOT}/usr/include/c++/v1" "${ANDROID_TOOLCHAIN_ROOT}/sysroot/usr/include/c++/v1"
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT LUMIVEX_NDK_CXX_HEADERS)
    message(FATAL_ERROR "ANDROID_STL=none: the NDK's libc++ headers (sysroot/usr/include/c++/v1) "
      "were not found; set LUMIVEX_NDK_CXX_HEADERS to that folder.")
  endif()
  target_include_directories(lumivex_flags SYSTEM INTERFACE
    $<$<COMPILE_LANGUAGE:CXX>:${LUMIVEX_NDK_CXX_HEADERS}>)
endif()
