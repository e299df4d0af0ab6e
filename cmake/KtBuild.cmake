# Build helpers shared by every folder.
include_guard(GLOBAL)

# kt_library(NAME <target> [DEPS <targets...>] [PKG <pkg-config modules...>] [EXCLUDE <files...>])
# One static library made of every .cpp/.c in the calling folder but the EXCLUDE ones (which the
# folder builds into a target of its own). The packages are the library's own business: their
# include paths and definitions stay on its compile lines (they are linked through it, nothing
# more), so an engine folder above cannot include SDL, GL, GStreamer, FreeType or X11 headers by
# accident. A test or tool that includes a layer's internal headers links <target>_insides as
# well: the library with its packages' include paths.
function(kt_library)
  cmake_parse_arguments(A "" "NAME" "DEPS;PKG;EXCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(x ${A_EXCLUDE})
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${x})
  endforeach()
  if(srcs)
    add_library(${A_NAME} STATIC ${srcs})
    set(scope PUBLIC)
  else()
    add_library(${A_NAME} INTERFACE)  # a folder that has only headers so far
    set(scope INTERFACE)
  endif()
  target_link_libraries(${A_NAME} ${scope} ${A_DEPS})
  if(A_PKG)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(KTPKG_${A_NAME} REQUIRED IMPORTED_TARGET GLOBAL ${A_PKG})
    if(srcs)
      target_link_libraries(${A_NAME} PRIVATE PkgConfig::KTPKG_${A_NAME})
    else()
      target_link_libraries(${A_NAME} INTERFACE PkgConfig::KTPKG_${A_NAME})
    endif()
    add_library(${A_NAME}_insides INTERFACE)
    target_link_libraries(${A_NAME}_insides INTERFACE ${A_NAME} PkgConfig::KTPKG_${A_NAME})
  endif()
endfunction()

# kt_test_folder(<folder> LIBS <targets...>)
# Makes up to three test executables out of tests/<folder>:
#   *_test.cpp   -> <folder>_unit   label "unit" (no display)
#   *_gltest.cpp -> <folder>_gl     label "gl"   (SDL offscreen driver, real GL)
#   *_e2e.cpp    -> <folder>_e2e    label "e2e"  (real X server, DISPLAY from the runner)
function(kt_test_folder folder)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  include(GoogleTest)
  foreach(kind unit gl e2e)
    if(kind STREQUAL "unit")
      set(glob "*_test.cpp")
    elseif(kind STREQUAL "gl")
      set(glob "*_gltest.cpp")
    else()
      set(glob "*_e2e.cpp")
    endif()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${glob})
    if(NOT srcs)
      continue()
    endif()
    if(KT_SANITIZE AND kind STREQUAL "e2e")
      continue()  # the sanitizer build runs the unit and gl labels
    endif()
    set(exe ${folder}_${kind})
    add_executable(${exe} ${srcs})
    target_link_libraries(${exe} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    # The build's and the source's folders are found when the test runs
    # (tests/support/TestPaths.h): an absolute path in the compile line would make every fresh
    # clone miss the compiler cache. The header is found through the source root's include path.
    target_compile_options(${exe} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include tests/support/TestPaths.h>")
    # PROPERTIES is itself a flat list of names and values, so no value may hold a list: the
    # video driver goes in ENVIRONMENT and the audio driver in ENVIRONMENT_MODIFICATION.
    if(kind STREQUAL "gl")
      set(video offscreen)
    elseif(kind STREQUAL "unit")
      set(video dummy)
    else()
      set(video x11)
    endif()
    gtest_discover_tests(${exe}
      DISCOVERY_MODE PRE_TEST
      PROPERTIES LABELS ${kind} ENVIRONMENT SDL_VIDEODRIVER=${video}
                 ENVIRONMENT_MODIFICATION SDL_AUDIODRIVER=set:dummy TIMEOUT 120)
  endforeach()
endfunction()
