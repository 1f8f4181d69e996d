# Writes the manual page of vek-report from the report script's help, run as a script at build
# time:
#   cmake -DREPORT_SCRIPT=<sweep-report.py> -DVERSION=<x.y.z> -DOUTPUT=<page>
#         -DINCLUDE=<h2m file> -DWORK_DIR=<dir> -P VekReportManual.cmake
# help2man runs the script under the name it is installed with, so that the page and its usage
# line name it so, through a wrapper of that name: argparse begins its usage "usage:" and wraps
# it at the terminal's width, where help2man reads a synopsis from one line that begins
# "Usage:". The version is the build's, given to help2man, so that the page does not depend on
# what the script prints for --version.
cmake_minimum_required(VERSION 3.25)

file(MAKE_DIRECTORY ${WORK_DIR}/script)
set(report ${WORK_DIR}/script/vek-report)
file(COPY_FILE ${REPORT_SCRIPT} ${report})
set(wrapper ${WORK_DIR}/vek-report)
file(WRITE ${wrapper} "#!/bin/sh\nhelp=$(COLUMNS=1000 \"${report}\" \"$@\") || exit\n"
                    "printf '%s\\n' \"$help\" | sed '1s/^usage:/Usage:/'\n")
foreach(program IN ITEMS ${report} ${wrapper})
  file(CHMOD ${program} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
       WORLD_READ WORLD_EXECUTE)
endforeach()
execute_process(COMMAND help2man --no-info --version-string=${VERSION}
                        "--name=draw the report of vek-host sweep and batch output"
                        --include=${INCLUDE} --output=${OUTPUT} ${wrapper}
                COMMAND_ERROR_IS_FATAL ANY)
