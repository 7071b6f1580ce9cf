# Included from this directory's CMakeLists.txt.
tav_test(assets_test ${CMAKE_CURRENT_LIST_DIR}/assets_test.cpp LIBS tav_assets)
