# The interpreter of the build-time generators. They import Python modules
# that Debian packages install, so Debian's own python3 comes first.
find_program(VORSK_PYTHON3 NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT VORSK_PYTHON3)
  find_program(VORSK_PYTHON3 NAMES python3 REQUIRED)
endif()
