# The game frame benchmark plays on the built fonts and stage map.
target_include_directories(bench_game_frame PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(bench_game_frame PRIVATE ZEV_BINARY_DIR="${PROJECT_BINARY_DIR}")
