# Writes the manual page of vek-host from its help, run as a script at build time:
#   cmake -DVEK_HOST=<executable> [-DEMULATOR=<command>] -DVERSION=<x.y.z> -DOUTPUT=<page>
#         -DREPORT_SCRIPT=<sweep-report.py> -DEXAMPLES=<roff file> -DWORK_DIR=<dir>
#         -P VekHostManual.cmake
# help2man turns the top-level help into the page; each subcommand that the help lists follows
# with its own help as a section of its own, then the help of vek-report (the report script as
# it is installed), the examples and what else the package installs. The program runs through
# the cross build's emulator where there is one, by way of a small wrapper named like the tool,
# as help2man runs the program it is given.
cmake_minimum_required(VERSION 3.25)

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

# The subcommands are the lines of the top-level help's "Subcommands:" list, each a name and
# its description.
execute_process(COMMAND ${wrapper} --help OUTPUT_VARIABLE top_help COMMAND_ERROR_IS_FATAL ANY)
string(REGEX REPLACE ".*\nSubcommands:\n" "" listed "${top_help}")
string(REGEX MATCHALL "(^|\n)  [a-z]+ " subcommands "${listed}")
list(TRANSFORM subcommands STRIP)
if(NOT subcommands)
  message(FATAL_ERROR "vek-host --help lists no subcommands:\n${top_help}")
endif()

set(include "[COMMANDS]\n")
foreach(subcommand IN LISTS subcommands)
  execute_process(COMMAND ${wrapper} ${subcommand} --help OUTPUT_VARIABLE help
                  COMMAND_ERROR_IS_FATAL ANY)
  roff_text("${help}" help)
  string(APPEND include ".SS \"vek-host ${subcommand}\"\n.nf\n${help}.fi\n")
endforeach()

# The report script, under the name it is installed with, so that its usage line names it so.
set(report ${WORK_DIR}/bin/vek-report)
file(COPY_FILE ${REPORT_SCRIPT} ${report})
file(CHMOD ${report} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
     WORLD_READ WORLD_EXECUTE)
execute_process(COMMAND ${report} --help OUTPUT_VARIABLE report_help COMMAND_ERROR_IS_FATAL ANY)
roff_text("${report_help}" report_help)
string(APPEND include "[REPORTS]\n"
       "vek-report, installed beside vek-host, draws the report of sweep or batch --json "
       "output (a merged one too) as one HTML page; it runs on Debian's python3 with "
       "python3-matplotlib. Its own manual page is vek-report(1).\n.PP\n.nf\n${report_help}.fi\n")

file(READ ${EXAMPLES} examples)
string(APPEND include "${examples}")
file(WRITE ${WORK_DIR}/commands.h2m "${include}")

execute_process(COMMAND help2man --no-info --version-string=${VERSION}
                        "--name=drive the talvex satisfiability module"
                        --include=${WORK_DIR}/commands.h2m --output=${OUTPUT} ${wrapper}
                COMMAND_ERROR_IS_FATAL ANY)
