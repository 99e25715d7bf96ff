# Run as a script (cmake -P) by tessaloom_man_page in docs.cmake: turns the
# scdoc source IN into the roff page OUT with the program SCDOC.
#
# scdoc 1.11 starts every paragraph with .P, also right after a heading and
# right before a heading, another .P or the end of an indented block; mandoc
# -T lint warns of each such empty paragraph. The page reads the same without
# them: a .P before the end of an indented block moves after it (where it
# keeps the space before the next entry), and one with nothing to start goes.
execute_process(COMMAND ${SCDOC} INPUT_FILE ${IN} OUTPUT_VARIABLE roff RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "scdoc failed on ${IN}")
endif()

set(before "")
while(NOT before STREQUAL roff)
  set(before "${roff}")
  string(REGEX REPLACE "\n\\.P\n\\.RE\n" "\n.RE\n.P\n" roff "${roff}")
  string(REGEX REPLACE "\n\\.P\n(\\.(SH|SS|P)(\n| ))" "\n\\1" roff "${roff}")
endwhile()
string(REGEX REPLACE "(\n\\.(SH|SS) [^\n]*)\n\\.P\n" "\\1\n" roff "${roff}")
string(REGEX REPLACE "\n\\.P\n$" "\n" roff "${roff}")

# Written under another name first, so a failed run leaves no half page.
file(WRITE ${OUT}.tmp "${roff}")
file(RENAME ${OUT}.tmp ${OUT})
