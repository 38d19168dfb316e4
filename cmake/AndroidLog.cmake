# Locates <android/log.h> and liblog. On Android the NDK provides both; on a
# Linux host Debian's android-liblog-dev puts them in "android" subfolders.
if(ANDROID)
  find_library(LUMIVEX_LOG_LIBRARY log REQUIRED)
  set(LUMIVEX_LOG_INCLUDE_DIR "")
else()
  find_path(LUMIVEX_LOG_INCLUDE_DIR android/log.h
    PATH_SUFFIXES android
    PATHS /usr/include
    NO_CMAKE_FIND_ROOT_PATH)
  if(NOT LUMIVEX_LOG_INCLUDE_DIR)
    message(FATAL_ERROR
      "<android/log.h> was not found. Install Debian's android-liblog-dev package "
      "(apt-get install android-liblog-dev) or set LUMIVEX_LOG_INCLUDE_DIR.")
  endif()
  if(LUMIVEX_BUILD_SHARED)
    find_library(LUMIVEX_LOG_LIBRARY log PATH_SUFFIXES android)
    if(NOT LUMIVEX_LOG_LIBRARY)
      message(FATAL_ERROR
        "liblog was not found. Install Debian's android-liblog-dev package "
        "(apt-get install android-liblog-dev), set LUMIVEX_LOG_LIBRARY, or configure "
        "with -DLUMIVEX_BUILD_SHARED=OFF to build only the test suite.")
    endif()
  endif()
endif()
