# Proves from the built module that it exports exactly its seven names, needs only the four
# allowed libraries, and imports nothing outside the allow-list below: in particular no
# allocator of the C or C++ library, and no libstdc++ container or conversion routine, whose work
# would escape the metering and the memory accounting.

cmake_policy(SET CMP0007 NEW)
cmake_policy(SET CMP0057 NEW)

set(expected_exports
  __curr_memory_usage __fuel_remaining __max_memory_usage __runtime_signature
  __total_memory_usage entry_point help)

# Each allowed import, with why the module may call it.
set(allowed_imports
  # The five allocation entry points the host supplies.
  host_alloc host_alloc_zeroed host_realloc host_dealloc host_alloc_error
  # Fuel exhaustion: the signature line and the process exit; a thread that exhausts while
  # another is already ending the process waits for that end; the exiting thread, come back
  # through an exit handler, flushes the line and ends at once.
  printf exit pause fflush _exit
  # The help text goes out through write().
  write
  # Reports of unrecoverable errors: the C library formats and writes them outside the
  # metering, so that their cost does not depend on the thread's name or on standard error.
  dprintf
  # The thread's name in a report of an unrecoverable error.
  pthread_getname_np pthread_self
  # Copies and fills the compiler emits for plain data moves.
  memcpy memmove memset
  # C++ exception ABI: raising a failure and unwinding to the entry point's guard.
  __cxa_allocate_exception __cxa_free_exception __cxa_throw __cxa_begin_catch __cxa_end_catch
  __cxa_rethrow __gxx_personality_v0 _Unwind_Resume
  # A failure that would unwind into the host ends the process instead.
  _ZSt9terminatev __cxa_call_terminate
  # Type information of the failure object's base class.
  _ZTVN10__cxxabiv117__class_type_infoE
  # Weak references of the C runtime's start-up glue (never called by module code).
  __cxa_finalize __gmon_start__ _ITM_deregisterTMCloneTable _ITM_registerTMCloneTable
  # Stack protector, where the toolchain enables it.
  __stack_chk_fail __stack_chk_guard)

set(allowed_needed libc.so.6 libm.so.6 libgcc_s.so.1 libstdc++.so.6)

function(symbol_names flags out)
  execute_process(COMMAND ${NM} -D ${flags} --format=just-symbols ${MODULE}
                  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${MODULE}")
  endif()
  string(REGEX REPLACE "@[^\n]*" "" listing "${listing}")
  string(REPLACE "\n" ";" names "${listing}")
  list(FILTER names EXCLUDE REGEX "^$")
  list(SORT names)
  list(REMOVE_DUPLICATES names)
  set(${out} ${names} PARENT_SCOPE)
endfunction()

symbol_names(--defined-only exports)
if(NOT exports STREQUAL expected_exports)
  message(FATAL_ERROR "exports are\n  ${exports}\nexpected\n  ${expected_exports}")
endif()

symbol_names(--undefined-only imports)
foreach(name IN LISTS imports)
  if(NOT name IN_LIST allowed_imports)
    list(APPEND unexpected ${name})
  endif()
endforeach()
if(unexpected)
  message(FATAL_ERROR "imports outside the allow-list: ${unexpected}")
endif()

execute_process(COMMAND ${READELF} --dynamic-table ${MODULE} OUTPUT_VARIABLE dynamic)
string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" needed_lines "${dynamic}")
foreach(line IN LISTS needed_lines)
  string(REGEX REPLACE "Shared library: \\[([^]]+)\\]" "\\1" library "${line}")
  if(NOT library IN_LIST allowed_needed)
    message(FATAL_ERROR "the module needs ${library}, which is not allowed")
  endif()
endforeach()
message(STATUS "exports: ${exports}")
message(STATUS "imports: ${imports}")
