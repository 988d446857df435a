# The entry form is the web ranking's site library.
target_link_libraries(fuzz_rankd_entry PRIVATE zev_rankd)
