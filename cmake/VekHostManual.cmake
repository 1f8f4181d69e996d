# Writes the manual page of vek-host from its help, run as a script at build time:
#   cmake -DVEK_HOST=<executable> [-DEMULATOR=<command>] -DVERSION=<x.y.z> -DOUTPUT=<page>
#         -DWORK_DIR=<dir> -P VekHostManual.cmake
# help2man turns the top-level help into the page; each subcommand's help follows as a section
# of its own. The program runs through the cross build's emulator where there is one, by way
# of a small wrapper named like the tool, as help2man runs the program it is given.
cmake_minimum_required(VERSION 3.25)

set(subcommands solve batch verify generate merge)

file(MAKE_DIRECTORY ${WORK_DIR}/bin)
set(wrapper ${WORK_DIR}/bin/vek-host)
string(REPLACE ";" "\" \"" emulator "${EMULATOR}")
if(EMULATOR)
  set(emulator "\"${emulator}\" ")
endif()
file(WRITE ${wrapper} "#!/bin/sh\nexec ${emulator}\"${VEK_HOST}\" \"$@\"\n")
file(CHMOD ${wrapper} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
     WORLD_READ WORLD_EXECUTE)

# roff reads a backslash as an escape and a leading dot or quote as a request.
function(roff_text text result)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

set(include "[COMMANDS]\n")
foreach(subcommand IN LISTS subcommands)
  execute_process(COMMAND ${wrapper} ${subcommand} --help OUTPUT_VARIABLE help
                  COMMAND_ERROR_IS_FATAL ANY)
  roff_text("${help}" help)
  string(APPEND include ".SS \"vek-host ${subcommand}\"\n.nf\n${help}.fi\n")
endforeach()
string(APPEND include "[SEE ALSO]\nThe README and docs/ of the source tree.\n")
file(WRITE ${WORK_DIR}/commands.h2m "${include}")

execute_process(COMMAND help2man --no-info --version-string=${VERSION}
                        "--name=drive the talvex satisfiability module"
                        --include=${WORK_DIR}/commands.h2m --output=${OUTPUT} ${wrapper}
                COMMAND_ERROR_IS_FATAL ANY)
