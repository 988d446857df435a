# The mixer comparison reads its reference timings from libopenmpt (a benchmark-only dependency).
# zev_music calls the platform, so a backend must follow it on the link line.
pkg_check_modules(OPENMPT REQUIRED IMPORTED_TARGET libopenmpt)
target_link_libraries(bench_${stem} PRIVATE PkgConfig::OPENMPT zev_music zev_platform_headless)
