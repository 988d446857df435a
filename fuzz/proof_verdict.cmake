# The entry form is the web ranking's site library.
target_link_libraries(${fuzz_target} PRIVATE zev_rankd)
