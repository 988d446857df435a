# The HTTP reading is part of the web ranking's library.
target_link_libraries(${fuzz_target} PRIVATE zev_rankd)
