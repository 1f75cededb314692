# The window's per-row cost (window_bench.cpp). Included from
# bench/CMakeLists.txt.
find_package(Qt6 REQUIRED COMPONENTS Test)
add_executable(window_bench ${CMAKE_CURRENT_LIST_DIR}/window_bench.cpp)
target_link_libraries(window_bench PRIVATE kri_ui Qt6::Test)
