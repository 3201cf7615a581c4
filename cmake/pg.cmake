# pg_library(NAME [SOURCES f...] [EXCLUDE f...] DEPS ...): a static library of the
# folder's .cpp files, or of the SOURCES named.
function(pg_library name)
  cmake_parse_arguments(A "" "" "DEPS;PUBLIC_DEPS;SOURCES;EXCLUDE" ${ARGN})
  if(A_SOURCES)
    set(srcs ${A_SOURCES})
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    foreach(x IN LISTS A_EXCLUDE)
      list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${x})
    endforeach()
  endif()
  add_library(pg_${name} STATIC ${srcs})
  target_include_directories(pg_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(pg_${name} PUBLIC ${A_DEPS} ${A_PUBLIC_DEPS})
endfunction()

# pg_test(NAME DEPS ...): one GoogleTest binary from the folder's .cpp files. Every
# test runs with HOME and the XDG folders in a temporary folder of its own.
function(pg_test name)
  cmake_parse_arguments(A "" "" "DEPS;ENV" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(test_${name} ${srcs})
  target_include_directories(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(test_${name} PRIVATE ${A_DEPS} pg_testing GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(test_${name} PRIVATE
    PG_SOURCE_DIR="${CMAKE_SOURCE_DIR}" PG_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set_target_properties(test_${name} PROPERTIES
    CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/cmake/test_home.sh)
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
endfunction()
