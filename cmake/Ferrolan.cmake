# The platform layer is chosen by file name: on Linux the *_posix.cpp and *_openssl.cpp
# files are built and the *_win.cpp files left out; the Windows build (CMAKE_SYSTEM_NAME
# Windows, see cmake/mingw-w64-x86_64.cmake) takes it the other way round.
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  set(FERROLAN_WINDOWS ON)
  set(ferrolan_other_platform "(_posix|_openssl)\\.cpp$")
  set(ferrolan_other_platform_tests "(_posix|_openssl)_test\\.cpp$")
  set(ferrolan_own_platform_tests "_win_test\\.cpp$")
else()
  set(FERROLAN_WINDOWS OFF)
  set(ferrolan_other_platform "_win\\.cpp$")
  set(ferrolan_other_platform_tests "_win_test\\.cpp$")
  set(ferrolan_own_platform_tests "(_posix|_openssl)_test\\.cpp$")
endif()

# The presets build in unity mode (a few sources per compiler run): on Windows each
# batch starts with winsock2.h, which must come before any windows.h.
function(ferrolan_unity_batches target)
  if(FERROLAN_WINDOWS)
    set_property(TARGET ${target} PROPERTY UNITY_BUILD_CODE_BEFORE_INCLUDE "#include <winsock2.h>")
  endif()
endfunction()

# ferrolan_library(NAME FOLDER DEPS ... [POSIX_DEPS ...] [WIN_DEPS ...] [EXCLUDE file ...])
# A static library of every .cpp in FOLDER that belongs to this platform. POSIX_DEPS are
# linked on Linux only (OpenSSL, X11), WIN_DEPS on Windows only (the system's libraries).
function(ferrolan_library name folder)
  cmake_parse_arguments(ARG "" "" "DEPS;POSIX_DEPS;WIN_DEPS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "${ferrolan_other_platform}")
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/${folder}/${excluded})
  endforeach()
  set(deps ${ARG_DEPS})
  if(FERROLAN_WINDOWS)
    list(APPEND deps ${ARG_WIN_DEPS})
  else()
    list(APPEND deps ${ARG_POSIX_DEPS})
  endif()
  if(sources)
    add_library(${name} STATIC ${sources})
    ferrolan_unity_batches(${name})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${deps})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${deps})
  endif()
endfunction()

# ferrolan_tests(NAME FOLDER LIBS ... [LABELS ...] [BINDS_PORTS] [RESOURCE_LOCK lock]
#                [EXCLUDE file ...] [ONLY file ...])
# One GoogleTest program of every *_test.cpp in FOLDER, each test its own CTest case.
# *_win_test.cpp files are built on Windows only. EXCLUDE leaves files out; ONLY takes
# just the files named (and the folder's tests of this platform's own layer). On Windows
# the whole program is one CTest case run under Wine (CMAKE_CROSSCOMPILING_EMULATOR),
# printing gtest's summary. BINDS_PORTS: the program binds the LocalSend ports on
# loopback, so each test runs in a network namespace of its own (--own-network) where
# FERROLAN_OWN_NETWORK says the machine allows it, else under the lock "localsend_ports".
function(ferrolan_tests name folder)
  cmake_parse_arguments(ARG "BINDS_PORTS" "RESOURCE_LOCK" "LIBS;LABELS;EXCLUDE;ONLY" ${ARGN})
  # The ThreadSanitizer build has only the programs labelled "threads", so a program
  # its preset does not build shows as a NAME_NOT_BUILT test, which fails the run.
  if(FERROLAN_SANITIZE STREQUAL "thread" AND NOT "threads" IN_LIST ARG_LABELS)
    return()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*_test.cpp)
  list(FILTER sources EXCLUDE REGEX "${ferrolan_other_platform_tests}")
  if(ARG_ONLY)
    set(chosen)
    foreach(source IN LISTS sources)
      get_filename_component(file ${source} NAME)
      if(file IN_LIST ARG_ONLY OR file MATCHES "${ferrolan_own_platform_tests}")
        list(APPEND chosen ${source})
      endif()
    endforeach()
    set(sources ${chosen})
  endif()
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/${folder}/${excluded})
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources} ${CMAKE_SOURCE_DIR}/tests/support/test_main.cpp)
  ferrolan_unity_batches(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} ferrolan_test_support GTest::gtest)
  # GoogleTest's header and its macros are the bulk of every test file's compile time;
  # test code itself needs no optimisation (the code under test keeps its own flags).
  target_compile_options(${name} PRIVATE -O0)
  target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <string> <vector> <filesystem> <thread>)
  target_compile_definitions(${name} PRIVATE
    FERROLAN_BINARY_DIR="${CMAKE_BINARY_DIR}" FERROLAN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  if(FERROLAN_WINDOWS)
    # One Wine process per program: starting Wine per test case would cost more than
    # the tests themselves.
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES TIMEOUT 600 ENVIRONMENT "FERROLAN_INTERFACES=")
    return()
  endif()
  # The programs the tests start keep the names of the devices they saw in the build
  # folder, not in the user's cache.
  set(properties TIMEOUT 120 ENVIRONMENT "FERROLAN_INTERFACES="
      ENVIRONMENT_MODIFICATION "XDG_CACHE_HOME=set:${CMAKE_BINARY_DIR}/test-cache")
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  set(extra_args)
  if(ARG_BINDS_PORTS AND FERROLAN_OWN_NETWORK)
    set(extra_args EXTRA_ARGS --own-network)
  elseif(ARG_BINDS_PORTS)
    list(APPEND properties RESOURCE_LOCK localsend_ports)
  endif()
  if(ARG_RESOURCE_LOCK)
    list(APPEND properties RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST ${extra_args} PROPERTIES ${properties})
endfunction()

# GoogleTest for the Windows build, made from Debian's sources (package googletest) with
# the same compiler; the Linux build takes the installed libraries (find_package).
function(ferrolan_googletest_from_source)
  set(source /usr/src/googletest)
  if(NOT EXISTS ${source}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest sources not found in ${source} (apt-get install googletest)")
  endif()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  add_subdirectory(${source} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # GoogleTest's own code is not held to this project's warnings.
  foreach(target gtest gtest_main)
    target_compile_options(${target} PRIVATE -w)
  endforeach()
endfunction()
