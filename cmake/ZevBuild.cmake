# Shared build helpers: one static library per source folder, one test program per test folder.

set(ZEV_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wno-missing-field-initializers)
if(ZEV_WERROR)
  list(APPEND ZEV_WARNINGS -Werror)
endif()

if(ZEV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Undefined behaviour halts the fuzzed program, as a crash does: recovered, it was printed and
# passed over, and the fuzzer never saw it as a finding.
if(ZEV_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# The hardening Debian builds its packages' programs with (dpkg-buildflags): fortified libc calls
# where the code is optimised, and a relocation table made read-only at start. Neither costs time
# in a frame; both are left to the sanitizers and the fuzzer where those instrument the same calls.
if(NOT ZEV_SANITIZE AND NOT ZEV_FUZZ AND NOT EMSCRIPTEN)
  add_compile_options($<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()

add_library(zev_warnings INTERFACE)
target_compile_options(zev_warnings INTERFACE $<$<COMPILE_LANGUAGE:CXX>:${ZEV_WARNINGS}>)

# zev_export_headers(TARGET [PRIVATE] DIR <folder under src> | FILES <header under src> ...)
# What a target offers to the targets that link it: the headers of its own folder (not of the
# folders below it), or just the named ones where several targets share a folder. They are linked
# into a folder of the build's own, include/<target>, under their names below src/, so that
# "game/game.h" is found by the targets that link zev_game and by no other; PRIVATE keeps a
# program's headers to itself. The headers are noted on the target (ZEV_HEADERS) for the include
# check of tests/architecture.
function(zev_export_headers target)
  cmake_parse_arguments(H "PRIVATE" "DIR" "FILES" ${ARGN})
  set(headers)
  if(H_DIR)
    file(GLOB headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${H_DIR}/*.h)
  endif()
  foreach(header IN LISTS H_FILES)
    list(APPEND headers ${PROJECT_SOURCE_DIR}/src/${header})
  endforeach()
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  file(REMOVE_RECURSE ${root})
  foreach(header IN LISTS headers)
    file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR}/src ${header})
    get_filename_component(folder ${root}/${name} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    file(CREATE_LINK ${header} ${root}/${name} SYMBOLIC)
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  elseif(H_PRIVATE)
    target_include_directories(${target} PRIVATE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
  set_property(TARGET ${target} APPEND PROPERTY ZEV_HEADERS ${headers})
endfunction()

# Writes, for the include check of tests/architecture, every target's source files and the headers
# it exports, one "<target> uses|exports <file>" a line, into the build folder.
function(zev_write_header_manifest)
  set(lines "")
  set(folders ${PROJECT_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      if(NOT target MATCHES "^zev")
        continue()
      endif()
      get_target_property(type ${target} TYPE)
      set(sources)
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(sources ${target} SOURCES)
        get_target_property(source_dir ${target} SOURCE_DIR)
      endif()
      get_target_property(headers ${target} ZEV_HEADERS)
      foreach(source IN LISTS sources)
        if(source MATCHES "^\\$<" OR NOT source MATCHES "\\.(cpp|h)$")
          continue()
        endif()
        if(NOT IS_ABSOLUTE ${source})
          set(source ${source_dir}/${source})
        endif()
        if(source MATCHES "^${PROJECT_SOURCE_DIR}/src/")
          string(APPEND lines "${target} uses ${source}\n")
        endif()
      endforeach()
      if(headers)
        foreach(header IN LISTS headers)
          string(APPEND lines "${target} exports ${header}\n")
        endforeach()
      endif()
    endforeach()
  endwhile()
  file(WRITE ${PROJECT_BINARY_DIR}/header_manifest.txt "${lines}")
endfunction()

# zev_library(NAME DIR <folder under src> [DEPS ...] [EXCLUDE file ...])
# Every .cpp in the folder (not in its subfolders) belongs to the library, so adding a file needs
# no build edit; EXCLUDE names the files (in that folder) a build leaves out.
function(zev_library name)
  cmake_parse_arguments(L "" "DIR" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${L_DIR}/*.cpp)
  foreach(excluded IN LISTS L_EXCLUDE)
    list(REMOVE_ITEM sources ${PROJECT_SOURCE_DIR}/src/${L_DIR}/${excluded})
  endforeach()
  if(NOT sources)
    # A folder whose code has not been written yet still gives a library to link.
    set(sources ${PROJECT_BINARY_DIR}/generated/empty_${name}.cpp)
    file(WRITE ${sources} "// empty\n")
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_BINARY_DIR}/generated)
  zev_export_headers(${name} DIR ${L_DIR})
  target_link_libraries(${name} PUBLIC ${L_DEPS} PRIVATE zev_warnings)
endfunction()

# zev_test_program(NAME DIR <folder under tests> [DEPS ...])
function(zev_test_program name)
  cmake_parse_arguments(T "" "DIR" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${T_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gtest_main zev_warnings)
  target_compile_definitions(${name} PRIVATE
    ZEV_SOURCE_DIR="${PROJECT_SOURCE_DIR}" ZEV_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # NO_PRETTY_VALUES: a case is named by its test's name generator alone; the printed parameter
  # (a memory dump for a record) would otherwise end the name.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES TIMEOUT 600)
endfunction()

# zev_embed_resources(TARGET NAME ENTRIES name1 file1 name2 file2 ...)
# Builds a static library holding the named files as program resources (see platform/resources.h).
function(zev_embed_resources target)
  cmake_parse_arguments(R "" "" "ENTRIES;DEPENDS" ${ARGN})
  set(out ${PROJECT_BINARY_DIR}/generated/${target}.cpp)
  set(files)
  list(LENGTH R_ENTRIES n)
  if(n GREATER 1)
    math(EXPR last "${n} - 1")
    foreach(i RANGE 1 ${last} 2)
      list(GET R_ENTRIES ${i} f)
      list(APPEND files ${f})
    endforeach()
  endif()
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} "-DENTRIES=${R_ENTRIES}"
            -P ${PROJECT_SOURCE_DIR}/cmake/EmbedResources.cmake
    DEPENDS ${files} ${R_DEPENDS} ${PROJECT_SOURCE_DIR}/cmake/EmbedResources.cmake
    COMMENT "Embedding program resources for ${target}" VERBATIM)
  add_library(${target} OBJECT ${out})
  target_link_libraries(${target} PRIVATE zev_platform)
endfunction()
