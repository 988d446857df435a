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
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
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
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src)
endfunction()
