# Lists the build's tests with ctest twice, with the GPU test program (and
# the engine's) made newer in between so that ctest discovers their tests
# again, and fails unless both listings hold the same tests and no error.
# cmake -DCTEST=... -DBUILD_DIR=... -DPROGRAMS="a;b" -P same_test_list_check.cmake
function(list_tests out)
  execute_process(COMMAND ${CTEST} -N --test-dir ${BUILD_DIR}
                  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR errors MATCHES "Error")
    message(FATAL_ERROR "ctest -N failed (${status}): ${errors}")
  endif()
  string(REGEX MATCHALL "Test +#[0-9]+: [^\n]*" tests "${listing}")
  string(REGEX REPLACE "Test +#[0-9]+: " "" tests "${tests}")
  set(${out} "${tests}" PARENT_SCOPE)
endfunction()

list_tests(first)
foreach(program IN LISTS PROGRAMS)
  file(TOUCH_NOCREATE ${program})
endforeach()
list_tests(second)
list(LENGTH first first_count)
list(LENGTH second second_count)
if(NOT first STREQUAL second)
  message(FATAL_ERROR "ctest listed ${first_count} tests, then ${second_count}")
endif()
message(STATUS "ctest listed the same ${first_count} tests twice")
