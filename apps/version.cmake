# Build-time step: writes version.cpp with the project's version and, in a
# git checkout of this source (not a tarball unpacked inside some other
# checkout), `git describe --always --dirty`. The file is rewritten only when
# its text changes, so an unchanged tree relinks nothing.
# Inputs: SOURCE_DIR, OUTPUT, VERSION.
set(describe "")
set(date "")
# The build only reads: it never takes the index's lock from a commit that
# runs meanwhile.
set(ENV{GIT_OPTIONAL_LOCKS} 0)
find_program(GIT git)
if(GIT)
  execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" rev-parse --show-toplevel
                  OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE rc)
  if(rc EQUAL 0)
    file(REAL_PATH "${top}" top)
    file(REAL_PATH "${SOURCE_DIR}" source)
  endif()
  if(rc EQUAL 0 AND top STREQUAL source)
    execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" describe --always --dirty
                    OUTPUT_VARIABLE describe OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      set(describe "")
    endif()
    execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" log -1 --format=%cs
                    OUTPUT_VARIABLE date OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      set(date "")
    endif()
  endif()
endif()
# The manual's date: as Debian's reproducible builds ask, else the last
# commit's, else the date of the top CMakeLists.txt.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  string(TIMESTAMP date "%Y-%m-%d" UTC)  # honours SOURCE_DATE_EPOCH
elseif(date STREQUAL "")
  file(TIMESTAMP "${SOURCE_DIR}/CMakeLists.txt" date "%Y-%m-%d" UTC)
endif()
# Only characters that need no escaping in a C++ string.
string(REGEX REPLACE "[^A-Za-z0-9._+-]" "" describe "${describe}")
string(REGEX REPLACE "[^0-9-]" "" date "${date}")
set(text "// Written by apps/version.cmake at build time.
#include \"apps/version.h\"

namespace apps {

const char* const kVersion = \"${VERSION}\";
const char* const kGitDescribe = \"${describe}\";
const char* const kSourceDate = \"${date}\";

}  // namespace apps
")
set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
