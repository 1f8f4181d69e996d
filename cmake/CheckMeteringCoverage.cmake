# Fails the build when a function defined in the module is missing from the metering manifests:
# no function outside the metering runtime may run without charging fuel.
#   -DMODULE=<libtalvex.so> -DNM=<llvm-nm> -DMANIFEST_DIR=<dir the pass wrote manifests into>
cmake_policy(SET CMP0007 NEW)
cmake_policy(SET CMP0057 NEW)

# The metering runtime (never instrumented) and the toolchain's start-up and tear-down glue.
set(uninstrumented_patterns
  "^__check_fuel$" "^__commit_tls$" "^_ZN3vek8metering"
  "^_init$" "^_fini$" "^frame_dummy$" "^register_tm_clones$" "^deregister_tm_clones$"
  "^__do_global_dtors_aux$" "^call_weak_fn$")

file(GLOB manifests "${MANIFEST_DIR}/*.manifest.tsv")
if(NOT manifests)
  message(FATAL_ERROR "no metering manifest in ${MANIFEST_DIR}")
endif()
set(metered "")
foreach(manifest IN LISTS manifests)
  file(STRINGS ${manifest} lines)
  foreach(line IN LISTS lines)
    string(REGEX MATCH "^[^\t]+" function "${line}")
    list(APPEND metered ${function})
  endforeach()
endforeach()
list(REMOVE_DUPLICATES metered)

execute_process(COMMAND ${NM} --defined-only ${MODULE} OUTPUT_VARIABLE listing
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${MODULE}")
endif()
string(REPLACE "\n" ";" symbols "${listing}")

# Several names may stand for one function (aliases such as a complete-object constructor that
# is its base-object twin): a function is covered when any name at its address was metered.
set(metered_addresses "")
foreach(entry IN LISTS symbols)
  if(entry MATCHES "^([0-9a-f]+) [TtWi] (.+)$" AND CMAKE_MATCH_2 IN_LIST metered)
    list(APPEND metered_addresses ${CMAKE_MATCH_1})
  endif()
endforeach()

set(unmetered "")
foreach(entry IN LISTS symbols)
  if(NOT entry MATCHES "^([0-9a-f]+) [TtWi] (.+)$")
    continue()
  endif()
  set(address ${CMAKE_MATCH_1})
  set(name ${CMAKE_MATCH_2})
  if(address IN_LIST metered_addresses)
    continue()
  endif()
  set(exempt FALSE)
  foreach(pattern IN LISTS uninstrumented_patterns)
    if(name MATCHES "${pattern}")
      set(exempt TRUE)
    endif()
  endforeach()
  if(NOT exempt AND NOT name IN_LIST metered)
    list(APPEND unmetered ${name})
  endif()
endforeach()
if(unmetered)
  list(JOIN unmetered "\n  " text)
  message(FATAL_ERROR "functions in ${MODULE} that the metering did not instrument:\n  ${text}")
endif()
