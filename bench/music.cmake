# The mixer comparison reads its reference timings from libopenmpt (a benchmark-only dependency).
pkg_check_modules(OPENMPT REQUIRED IMPORTED_TARGET libopenmpt)
target_link_libraries(bench_${stem} PRIVATE PkgConfig::OPENMPT)
