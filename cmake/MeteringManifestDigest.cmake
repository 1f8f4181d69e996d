# Writes the digest of a build's metering manifests: the SHA-256 of all their lines, sorted, each
# ended by a line feed. The lines name function, block, cost and constant, so the digest stands for
# the metering's figures and does not depend on the manifests' file names (which hash where the
# sources lie) or order. Every preset's build of one source has the same digest.
#   -DMANIFEST_DIR=<dir the pass wrote manifests into> -DOUTPUT=<file to write>
cmake_policy(SET CMP0007 NEW)

file(GLOB manifests "${MANIFEST_DIR}/*.manifest.tsv")
if(NOT manifests)
  message(FATAL_ERROR "no metering manifest in ${MANIFEST_DIR}")
endif()
set(lines "")
foreach(manifest IN LISTS manifests)
  file(STRINGS ${manifest} manifest_lines)
  list(APPEND lines ${manifest_lines})
endforeach()
list(SORT lines)
list(JOIN lines "\n" text)
string(SHA256 digest "${text}\n")

set(functions "")
foreach(line IN LISTS lines)
  string(REGEX MATCH "^[^\t]+" function "${line}")
  list(APPEND functions ${function})
endforeach()
list(REMOVE_DUPLICATES functions)
list(LENGTH functions function_count)
list(LENGTH lines block_count)

file(WRITE ${OUTPUT} "${digest}\n")
message(STATUS "metering manifest digest ${digest} (${function_count} functions, ${block_count} blocks)")
