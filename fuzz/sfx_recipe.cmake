# The recipe parser lives in the content tool's library.
target_link_libraries(${fuzz_target} PRIVATE zev_data_tool)
