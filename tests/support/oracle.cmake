# The decode oracle is built with giflib and libpng (Debian libgif-dev,
# libpng-dev). oracle_tool writes the expected screen of a GIF as a palette
# PNG for screenshot comparisons:
#   oracle_tool [--autoscale] [--offset N] [--at X,Y] WIDTHxHEIGHT IN.gif OUT.png
find_package(GIF REQUIRED)
find_package(PNG REQUIRED)

target_link_libraries(vuepak_test_support PUBLIC GIF::GIF PNG::PNG)

add_executable(oracle_tool ${CMAKE_CURRENT_LIST_DIR}/oracle_tool.cpp)
target_link_libraries(oracle_tool PRIVATE vuepak_test_support)
