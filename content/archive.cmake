# The data archive zev.dat next to the programs, packed from every file the per-kind rules listed
# in ZEV_ARCHIVE_FILES, and the header that tells the game its exact size and checksum.
#
# Entries are sorted by name, so the archive does not depend on the order the rules ran in, and
# the same sources always give the same bytes.

set(zev_archive ${PROJECT_BINARY_DIR}/zev.dat)
set(zev_archive_header ${PROJECT_BINARY_DIR}/generated/archive_constants.h)

set(zev_archive_keyed "")
foreach(file IN LISTS ZEV_ARCHIVE_FILES)
  get_filename_component(name ${file} NAME)
  list(APPEND zev_archive_keyed "${name}|${file}")
endforeach()
list(SORT zev_archive_keyed)
set(zev_archive_inputs "")
foreach(pair IN LISTS zev_archive_keyed)
  string(FIND "${pair}" "|" bar)
  math(EXPR start "${bar} + 1")
  string(SUBSTRING "${pair}" ${start} -1 file)
  list(APPEND zev_archive_inputs ${file})
endforeach()
list(LENGTH zev_archive_inputs zev_archive_count)
message(STATUS "zev.dat: ${zev_archive_count} entries")

add_custom_command(OUTPUT ${zev_archive}
  COMMAND zevdata pack ${zev_archive} ${zev_archive_inputs}
  DEPENDS zevdata ${zev_archive_inputs}
  COMMENT "Packing zev.dat (${zev_archive_count} entries)"
  VERBATIM)

# zevdata leaves an unchanged header alone, so repacking the same data recompiles nothing.
add_custom_command(OUTPUT ${zev_archive_header}
  COMMAND zevdata constants ${zev_archive} ${zev_archive_header}
  DEPENDS zevdata ${zev_archive}
  COMMENT "Writing the data archive's size and checksum"
  VERBATIM)

add_custom_target(zev_archive ALL DEPENDS ${zev_archive} ${zev_archive_header})
add_dependencies(zev_core zev_archive)
