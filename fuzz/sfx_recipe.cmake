# The recipe parser lives in the content tool's library.
target_link_libraries(fuzz_sfx_recipe PRIVATE zev_data_tool)
