# The conversion step alone (Tolvan::Converter over the crawled documents of
# files) on one thread, in process or through the conversion module, with the
# converted-document form of every document written on request, so that two
# builds can be shown to convert a corpus alike:
#   build/bin/ConversionFormsBench FOLDER... [--module] [--forms FILE]
if(TARGET KytoFileDocuments)
  add_executable(ConversionFormsBench ${CMAKE_CURRENT_LIST_DIR}/ConversionFormsBench.cpp)
  target_link_libraries(ConversionFormsBench PRIVATE KytoFileDocuments)
  add_dependencies(ConversionFormsBench KytoConverter)
endif()
