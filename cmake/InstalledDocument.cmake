# Writes a Markdown document of the source tree as the package installs it, run as a script at
# build time:
#   cmake -DINPUT=<document> -DOUTPUT=<file> -DEXAMPLES_DIR=<dir> -DBROWSER_CHECK=<path>
#         -DDOC_TO_PREFIX=<path> [-DNOTE=<Markdown file> -DDOC_DIR=<dir> -DBIN_DIR=<dir>]
#         -P InstalledDocument.cmake
# The source tree's commands run from its root: the build's vek-host, the report script, the
# examples, outputs under build/. Installed, they name the tools on the PATH and the installed
# examples under the prefix $P, and write into the current directory; the documents beside
# one another lose their docs/ folder, and a link to an installed header goes up to the prefix.
# What lies between "<!-- source only" and "<!-- /source only -->" (the build, the tests, the
# layout of the source) is left out. With NOTE, its text, configured with the directories
# above (all relative to the prefix), follows the document's first line.
cmake_minimum_required(VERSION 3.25)

file(READ ${INPUT} text)

set(start_mark "<!-- source only")
set(end_mark "<!-- /source only -->")
set(kept "")
while(TRUE)
  string(FIND "${text}" "${start_mark}" start)
  if(start EQUAL -1)
    break()
  endif()
  string(SUBSTRING "${text}" 0 ${start} before)
  string(APPEND kept "${before}")
  string(SUBSTRING "${text}" ${start} -1 text)
  string(FIND "${text}" "${end_mark}" end)
  if(end EQUAL -1)
    message(FATAL_ERROR "${INPUT}: \"${start_mark}\" without \"${end_mark}\" after it")
  endif()
  string(LENGTH "${end_mark}" mark_length)
  math(EXPR after "${end} + ${mark_length}")
  string(SUBSTRING "${text}" ${after} -1 text)
endwhile()
set(text "${kept}${text}")

# Outputs go into the current directory, which needs no making.
string(REGEX REPLACE "mkdir -p build/(native|examples)\n" "" text "${text}")
string(REPLACE "build/native/vek-host" "vek-host" text "${text}")
string(REPLACE "scripts/sweep-report.py" "vek-report" text "${text}")
string(REPLACE "scripts/check-report-in-browser.sh" "$P/${BROWSER_CHECK}" text "${text}")
string(REGEX REPLACE "build/(native|examples)/" "" text "${text}")
# A path starts after a character that cannot be part of a path.
string(REGEX REPLACE "([^A-Za-z0-9_./-])examples/" "\\1$P/${EXAMPLES_DIR}/" text "${text}")
string(REGEX REPLACE "([^A-Za-z0-9_./-])docs/" "\\1" text "${text}")
string(REPLACE "](include/" "](${DOC_TO_PREFIX}/include/" text "${text}")

if(NOTE)
  file(READ ${NOTE} note)
  string(CONFIGURE "${note}" note @ONLY)
  string(FIND "${text}" "\n" title_end)
  string(SUBSTRING "${text}" 0 ${title_end} title)
  math(EXPR rest_start "${title_end} + 1")
  string(SUBSTRING "${text}" ${rest_start} -1 rest)
  set(text "${title}\n\n${note}${rest}")
endif()
file(WRITE ${OUTPUT} "${text}")
