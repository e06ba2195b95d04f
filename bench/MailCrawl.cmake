# The mail-store crawler's first and unchanged refresh of a Maildir tree of
# 20,000 messages made from Python's sample mails, beside notmuch new (Debian
# notmuch) and mu index (Debian maildir-utils), benchmark-only peers run when
# installed: build/bin/MailCrawlBench [messages] [folders]. The crawler hands
# its documents to the crawlers' in-memory test index dispatcher.
if(TARGET WemboCrawlers AND TARGET PlatformMAPI)
  add_executable(MailCrawlBench ${CMAKE_CURRENT_LIST_DIR}/MailCrawlBench.cpp
    ${PROJECT_SOURCE_DIR}/Crawlers/tests/support/MemoryIndexDispatcher.cpp
    ${PROJECT_SOURCE_DIR}/Crawlers/tests/support/MAPIIndexDispatcher.cpp)
  target_link_libraries(MailCrawlBench PRIVATE WemboCrawlers VorskCore)
endif()
