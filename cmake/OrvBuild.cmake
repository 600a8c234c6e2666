# Shared build settings and the helpers every folder uses.

find_program(ORV_CCACHE ccache)
if(ORV_CCACHE)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${ORV_CCACHE})
endif()

# Every test is its own program, some three hundred of them in a tree: what each links of the
# libraries is a copy on disk. The program and its modules keep their debug information, compressed.
# The test programs of the normal tree keep none (tests/CMakeLists.txt); the sanitizer trees, where
# a report's file and line matter most, build the model libraries shared instead, so each test
# program holds only its own code. Otherwise a tree takes over 10 GB, and a machine with less free
# disk fails the test command at its link.
add_link_options(LINKER:--compress-debug-sections=zlib)
if(NOT ORV_SANITIZE STREQUAL "")
  set(BUILD_SHARED_LIBS ON)
endif()

set(ORV_WARNINGS -Wall -Wextra -Wpedantic -Werror)
if(ORV_BUILD_FUZZ)
  # The fuzz tree is built with clang, whose extra warnings are not the gate: the gcc trees are.
  set(ORV_WARNINGS -Wall -Wextra)
endif()

if(ORV_SANITIZE STREQUAL "asan")
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
elseif(ORV_SANITIZE STREQUAL "tsan")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(ORV_BUILD_FUZZ)
  # Coverage for libFuzzer on everything the fuzz programs link.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(NOT ORV_SANITIZE STREQUAL "")
  message(FATAL_ERROR "ORV_SANITIZE must be empty, asan or tsan")
endif()

# A library of the model side: plain C++ over platform/, no floating-point contraction, because the
# single-precision arithmetic of the stored formats must give the same results everywhere.
function(orv_model_library name)
  add_library(${name} ${ARGN})
  target_compile_options(${name} PRIVATE ${ORV_WARNINGS} -ffp-contract=off)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
endfunction()

# What a desktop session puts in the environment of a terminal: its display server, its session bus,
# the look Qt takes from it and the OpenGL library it picks. A test never sees them, whatever shell the
# test command was started from: a window test on Qt's offscreen platform that found the caller's X
# server went to it for OpenGL and died inside Qt, a program under test would ask the user's own
# desktop to hold off its screen saver, and a theme of the desktop's changes what a screenshot shows.
# The tests that need a display start an X server of their own (tests/run-on-own-x-server.sh.in).
set(ORV_DESKTOP_VARIABLES
    DISPLAY WAYLAND_DISPLAY WAYLAND_SOCKET XDG_SESSION_TYPE XDG_CURRENT_DESKTOP DBUS_SESSION_BUS_ADDRESS
    QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE
    __GLX_VENDOR_LIBRARY_NAME __EGL_VENDOR_LIBRARY_FILENAMES __NV_PRIME_RENDER_OFFLOAD DRI_PRIME
    LIBGL_ALWAYS_INDIRECT MESA_LOADER_DRIVER_OVERRIDE GALLIUM_DRIVER)

# orv_discover_tests(<target> LABELS <label> [ENVIRONMENT <name=value>...])
# Adds the GoogleTest cases of <target> as tests, each with the given variables set and the desktop's
# left out. gtest_discover_tests hands every item of its PROPERTIES on as a value of its own, which
# cuts a property of several items apart; so the environment is set by a file that ctest reads once
# the cases are listed, over the list the discovery leaves behind.
function(orv_discover_tests target)
  cmake_parse_arguments(D "" "LABELS" "ENVIRONMENT" ${ARGN})
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_LIST ${target}_TESTS PROPERTIES LABELS "${D_LABELS}")
  set(modification "")
  foreach(variable ${ORV_DESKTOP_VARIABLES})
    list(APPEND modification "${variable}=unset:")
  endforeach()
  set(environment_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_environment.cmake)
  file(WRITE ${environment_file}
       "if(${target}_TESTS)\n"
       "  set_tests_properties(\${${target}_TESTS} PROPERTIES\n"
       "    ENVIRONMENT [==[${D_ENVIRONMENT}]==] ENVIRONMENT_MODIFICATION [==[${modification}]==])\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${environment_file})
endfunction()

# orv_test(NAME <name> SOURCES ... LIBS ... [THREADED])
# Tests of threaded code carry the label "threaded"; the ThreadSanitizer tree builds only those.
function(orv_test)
  cmake_parse_arguments(T "THREADED" "NAME" "SOURCES;LIBS" ${ARGN})
  if(ORV_SANITIZE STREQUAL "tsan" AND NOT T_THREADED)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_compile_options(${T_NAME} PRIVATE ${ORV_WARNINGS})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  set(labels model)
  if(T_THREADED)
    set(labels threaded)
  endif()
  orv_discover_tests(${T_NAME} LABELS ${labels})
endfunction()
