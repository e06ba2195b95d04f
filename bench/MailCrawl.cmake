# The mail-store crawler's first and unchanged refresh of a Maildir tree of
# 20,000 messages made from Python's sample mails, beside notmuch new (Debian
# notmuch) and mu index (Debian maildir-utils), benchmark-only peers run when
# installed: build/bin/MailCrawlBench [messages] [folders]. The crawler hands
# its documents to the command dispatcher, the conversion step and the
# keyword index engine, and each run ends when everything is searchable.
if(TARGET WemboCrawlers AND TARGET PlatformMAPI AND TARGET KytoFileDocuments)
  add_executable(MailCrawlBench ${CMAKE_CURRENT_LIST_DIR}/MailCrawlBench.cpp)
  target_link_libraries(MailCrawlBench PRIVATE WemboCrawlers KytoFileDocuments VorskCore)
  # The conversion module program beside the libraries converts for it.
  add_dependencies(MailCrawlBench KytoConverter)
endif()
