# The custom view's table renderer: building, laying out and painting the
# console's rows through the canvas over QPainter into a QImage, beside
# QPainter with QFontMetrics::elidedText drawing the same four columns.
if(benchmark_FOUND AND TARGET PavexWidgets)
  add_executable(PavexTableRendererBench ${CMAKE_CURRENT_LIST_DIR}/PavexTableRendererBench.cpp)
  target_link_libraries(PavexTableRendererBench PRIVATE PavexWidgets benchmark::benchmark)
endif()
