# `vek-host generate` end to end, as a user runs it: the fixed vectors in DIMACS and JSON, on
# standard output and in files, and the refusals of a bad seed, track or path, which exit with
# status 2 and leave no file behind.
#
# -DHOST_TOOL=<vek-host> -DWORK_DIR=<scratch directory> [-DEMULATOR=<command|arg|...>]

cmake_policy(SET CMP0007 NEW)

string(REPLACE "|" ";" emulator "${EMULATOR}")
set(work "${WORK_DIR}")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}")
string(REPEAT "0" 64 zero_seed)

# Runs generate with the given arguments; sets status, stdout and stderr in the caller.
function(run_generate)
  execute_process(COMMAND ${emulator} ${HOST_TOOL} generate ${ARGN}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(status "${result}" PARENT_SCOPE)
  set(stdout "${out}" PARENT_SCOPE)
  set(stderr "${err}" PARENT_SCOPE)
endfunction()

function(expect_equal what actual expected)
  if(NOT actual STREQUAL expected)
    message(SEND_ERROR "${what}:\n  got      '${actual}'\n  expected '${expected}'")
  endif()
endfunction()

# The names in the scratch directory, sorted.
function(expect_files what)
  file(GLOB present RELATIVE "${work}" "${work}/*")
  list(SORT present)
  set(expected ${ARGN})
  list(SORT expected)
  expect_equal("${what}: files" "${present}" "${expected}")
endfunction()

# --- DIMACS on standard output: n = 20, ratio 4000 -------------------------------------------
run_generate(--seed ${zero_seed} --track num_variables=20,clause_ratio=4000)
expect_equal("dimacs status" "${status}" "0")
string(REGEX REPLACE "\n$" "" body "${stdout}")
string(REPLACE "\n" ";" lines "${body}")
list(LENGTH lines line_count)
expect_equal("dimacs lines" "${line_count}" "83")
list(SUBLIST lines 0 7 head)
expect_equal("dimacs head" "${head}" "c track num_variables=20,clause_ratio=4000;c seed ${zero_seed};p cnf 20 80;3 16 -18 0;-19 19 18 0;-5 -20 4 0;-14 -18 8 0")
list(GET lines 82 last)
expect_equal("dimacs last clause" "${last}" "1 8 13 0")

# --- DIMACS into a file: n = 3, ratio 999 ------------------------------------------------------
run_generate(--seed ${zero_seed} --track clause_ratio=999,num_variables=3 --output ${work}/small.cnf)
expect_equal("file status" "${status}" "0")
expect_equal("file leaves standard output empty" "${stdout}" "")
file(READ ${work}/small.cnf small)
expect_equal("small.cnf" "${small}" "c track num_variables=3,clause_ratio=999\nc seed ${zero_seed}\np cnf 3 2\n-1 3 -3 0\n3 3 -3 0\n")
if(NOT stderr MATCHES "warning: --track: clause_ratio is in thousandths: clause_ratio=999 means 0.999 clauses per variable")
  message(SEND_ERROR "no warning for clause_ratio=999:\n${stderr}")
endif()
expect_files("after small.cnf" small.cnf)

# --- JSON into a file, replacing what was there: n = 20, ratio 2000 -----------------------------
file(WRITE ${work}/vector.json "old content")
run_generate(--seed ${zero_seed} --track num_variables=20,clause_ratio=2000 --format json
             --output ${work}/vector.json)
expect_equal("json status" "${status}" "0")
file(READ ${work}/vector.json json)
if(NOT json MATCHES "^{\"seed\":\"${zero_seed}\",\"num_variables\":20,\"clauses\":\\[\\[-3,16,18\\],\\[-19,-19,-18\\],\\[5,-20,-4\\],\\[14,18,8\\],")
  message(SEND_ERROR "vector.json does not start with the vector's seed, n and clauses:\n${json}")
endif()
string(JSON clause_count LENGTH "${json}" clauses)
expect_equal("json clauses" "${clause_count}" "40")
expect_files("after vector.json" small.cnf vector.json)

# --- Refusals: status 2, a message that says why, and nothing left behind ---------------------
file(MAKE_DIRECTORY ${work}/target-dir)

# Runs generate with the arguments after `fragment`, which must fail with status 2 and name
# `fragment` on standard error, and leave the scratch directory as it was.
function(expect_refusal name fragment)
  run_generate(${ARGN})
  expect_equal("${name}: status" "${status}" "2")
  string(FIND "${stderr}" "${fragment}" found)
  if(found EQUAL -1)
    message(SEND_ERROR "${name}: standard error lacks '${fragment}':\n${stderr}")
  endif()
  expect_files("${name}" small.cnf target-dir vector.json)
  file(READ ${work}/small.cnf kept)
  expect_equal("${name}: small.cnf is untouched" "${kept}" "${small}")
endfunction()

set(track num_variables=20,clause_ratio=4000)
string(REPEAT "a" 63 short_seed)
expect_refusal("short seed" "invalid seed"
               --seed ${short_seed} --track ${track} --output ${work}/small.cnf)
expect_refusal("bad seed digit" "is not a hexadecimal digit"
               --seed ${short_seed}g --track ${track} --output ${work}/small.cnf)
expect_refusal("bad track" "a string of the form 'key=value,key=value'"
               --seed ${zero_seed} --track num_variables=20 --output ${work}/small.cnf)
expect_refusal("unrepresentable track" "num_variables must be between 1 and 2147483646"
               --seed ${zero_seed} --track num_variables=0,clause_ratio=0
               --output ${work}/small.cnf)
expect_refusal("bad format" "xml not in"
               --seed ${zero_seed} --track ${track} --format xml --output ${work}/small.cnf)
expect_refusal("missing directory" "cannot create the output file"
               --seed ${zero_seed} --track ${track} --output ${work}/missing/out.cnf)
expect_refusal("directory as target" "cannot replace"
               --seed ${zero_seed} --track ${track} --output ${work}/target-dir)
