# The conversion pipeline's analyses (language detection, the summary and
# key-phrase step, excerpt sentences, shingles) on the man pages of
# manpages, -fr, -de and -es rendered with groff, beside the conversion's
# own time (a converter that passes its text to a text device): MB/s of
# UTF-16 text, best of several runs:
#   build/bin/PipelineBench [runs, default 5]
# The summarizer's peer comparison (ots) is SummaryBench's.
if(TARGET ZorvoConvertersLib)
  vorsk_add_program(PipelineBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/PipelineBench.cpp
    ${PROJECT_SOURCE_DIR}/VorskLanguage/tests/support/LanguageTestTexts.cpp
    LINK ZorvoConvertersLib VorskFile Platform)
  target_include_directories(PipelineBench PRIVATE ${PROJECT_SOURCE_DIR}/VorskLanguage/tests/support)
endif()
