# pg_library(NAME [SOURCES f...] [EXCLUDE f...] [HEADERS h...] [PRIVATE_HEADERS h...]
#            [DEPS ...] [PUBLIC_DEPS ...]): a static library of the folder's .cpp files, or
# of the SOURCES named. What it shows is its headers: HEADERS when named, else those of
# its sources (foo.h beside foo.cpp), else every header of its folder but those of the
# EXCLUDEd sources. They are linked into an include folder of its own in the build
# tree, which only the library and what links it see; PRIVATE_HEADERS only the
# library itself. src/ is on nobody's include path, so a header of a library one does
# not link is not found and the build stops there.
function(pg_library name)
  cmake_parse_arguments(A "" "" "DEPS;PUBLIC_DEPS;SOURCES;EXCLUDE;HEADERS;PRIVATE_HEADERS" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  if(A_SOURCES)
    set(srcs ${A_SOURCES})
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
    foreach(x IN LISTS A_EXCLUDE)
      list(REMOVE_ITEM srcs ${dir}/${x})
    endforeach()
  endif()
  if(A_HEADERS)
    set(headers ${A_HEADERS})
  elseif(A_SOURCES)
    set(headers "")
    foreach(src IN LISTS srcs)
      get_filename_component(src ${src} ABSOLUTE BASE_DIR ${dir})
      string(REGEX REPLACE "\\.cpp$" ".h" header ${src})
      if(EXISTS ${header})
        list(APPEND headers ${header})
      endif()
    endforeach()
  else()
    file(GLOB headers CONFIGURE_DEPENDS ${dir}/*.h)
    foreach(x IN LISTS A_EXCLUDE)
      string(REGEX REPLACE "\\.cpp$" ".h" header ${dir}/${x})
      list(REMOVE_ITEM headers ${header})
    endforeach()
  endif()
  add_library(pg_${name} STATIC ${srcs})
  pg_show_headers(pg_${name} PUBLIC ${headers})
  pg_show_headers(pg_${name} PRIVATE ${A_PRIVATE_HEADERS})
  target_link_libraries(pg_${name} PRIVATE ${A_DEPS} PUBLIC ${A_PUBLIC_DEPS})
endfunction()

# pg_header_library(NAME HEADERS h... [DEPS ...]): headers and nothing to compile.
function(pg_header_library name)
  cmake_parse_arguments(A "" "" "DEPS;HEADERS" ${ARGN})
  add_library(pg_${name} INTERFACE)
  pg_show_headers(pg_${name} INTERFACE ${A_HEADERS})
  target_link_libraries(pg_${name} INTERFACE ${A_DEPS})
endfunction()

# pg_show_headers(TARGET PUBLIC|PRIVATE|INTERFACE headers...): links each header into
# the target's own include folder under the path it has below src/, and puts that
# folder on the include path of the target (PRIVATE) or of it and what links it.
function(pg_show_headers target scope)
  set(root ${CMAKE_BINARY_DIR}/include/${target}-${scope})
  file(REMOVE_RECURSE ${root})
  if(NOT ARGN)
    return()
  endif()
  file(MAKE_DIRECTORY ${root})
  foreach(header IN LISTS ARGN)
    get_filename_component(header ${header} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/src ${header})
    get_filename_component(sub ${root}/${rel} DIRECTORY)
    file(MAKE_DIRECTORY ${sub})
    file(CREATE_LINK ${header} ${root}/${rel} SYMBOLIC)
    set_property(GLOBAL APPEND PROPERTY PG_SHOWN_HEADERS ${header})
  endforeach()
  target_include_directories(${target} ${scope} ${root})
endfunction()

# Every header under src/ belongs to a library: one that none shows could be included
# by nobody.
function(pg_check_headers_shown)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.h)
  get_property(shown GLOBAL PROPERTY PG_SHOWN_HEADERS)
  set(orphans "")
  foreach(header IN LISTS all)
    if(NOT header IN_LIST shown)
      file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${header})
      list(APPEND orphans ${rel})
    endif()
  endforeach()
  if(orphans)
    list(JOIN orphans "\n  " text)
    message(FATAL_ERROR "headers no library shows (name them in a pg_library's HEADERS):\n  ${text}")
  endif()
endfunction()

# pg_test(NAME DEPS ...): one GoogleTest binary from the folder's .cpp files. Every
# test runs with HOME and the XDG folders in a temporary folder of its own. MANUAL:
# built, but not run by ctest (a suite a script runs, such as the long checks).
function(pg_test name)
  cmake_parse_arguments(A "MANUAL" "" "DEPS;ENV" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(test_${name} ${srcs})
  target_include_directories(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(test_${name} PRIVATE ${A_DEPS} pg_testing GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(test_${name} PRIVATE
    PG_SOURCE_DIR="${CMAKE_SOURCE_DIR}" PG_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set_target_properties(test_${name} PROPERTIES
    CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/cmake/test_home.sh)
  if(A_MANUAL)
    return()
  endif()
  if(A_ENV)
    gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "${A_ENV}")
  else()
    gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# pg_embed(TARGET FILES...): compiles text files (shaders) into the target as
# `extern const pg::EmbeddedFile` named after the file, keeping the path for #line.
function(pg_embed target)
  foreach(file IN LISTS ARGN)
    get_filename_component(abs ${file} ABSOLUTE)
    get_filename_component(stem ${file} NAME_WE)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/embed_${stem}.cpp)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -DIN=${abs} -DOUT=${out} -DNAME=${stem}
              -P ${CMAKE_SOURCE_DIR}/cmake/embed.cmake
      DEPENDS ${abs} ${CMAKE_SOURCE_DIR}/cmake/embed.cmake)
    target_sources(${target} PRIVATE ${out})
  endforeach()
  target_link_libraries(${target} PUBLIC pg_platform_embed)
endfunction()
