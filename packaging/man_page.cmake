# Writes the man page of `melovra` from the command's own --help texts, so the
# page says what the installed command does. Run as
#   cmake -DTOOL=path/to/melovra -DOUT=melovra.1 -P man_page.cmake
function(help_of out)
  execute_process(COMMAND ${TOOL} ${ARGN} --help OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${TOOL} ${ARGN} --help failed (${rc})")
  endif()
  # The usage lines name the tool by the path it was run from.
  string(REPLACE "${TOOL}" "melovra" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# roff: backslashes escaped, and a line that starts with . or ' is text.
function(as_roff out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

help_of(top)
string(REGEX MATCH "^[^\n]*" summary "${top}")
string(REGEX REPLACE "^melovra: " "" summary "${summary}")
string(REGEX MATCH "Subcommands:\n.*" listing "${top}")
string(REGEX MATCHALL "\n  [a-z]+ " names "${listing}")

as_roff(top_roff "${top}")
set(page ".TH MELOVRA 1 \"\" \"melovra\" \"User Commands\"\n")
string(APPEND page ".SH NAME\nmelovra \\- ${summary}\n")
string(APPEND page ".SH SYNOPSIS\n.B melovra\n.I command\n[\\fIoptions\\fR] [\\fIfiles\\fR]\n.br\n.B melovra-disk\n")
string(APPEND page ".SH DESCRIPTION\n.B melovra\nworks on the tunes and pictures of the MELOVRA music disk, through the\ndisk's own loader, sequencer, mixer and card driver.\n.B melovra-disk\nstarts the disk itself: a window with its pictures and sound, ten keys.\n")
string(APPEND page ".PP\n.nf\n${top_roff}.fi\n.SH COMMANDS\n")
foreach(entry IN LISTS names)
  string(STRIP "${entry}" name)
  help_of(text ${name})
  as_roff(text "${text}")
  string(APPEND page ".SS ${name}\n.nf\n${text}.fi\n")
endforeach()
string(APPEND page ".SH EXIT STATUS\n0 on success; non-zero with a message on standard error otherwise.\n")
string(APPEND page ".SH SEE ALSO\nThe README in /usr/share/doc/melovra (or the doc folder of the prefix it was\ninstalled in): the disk's keys and settings, the tunes and the file formats.\n")
file(WRITE "${OUT}.part" "${page}")
file(RENAME "${OUT}.part" "${OUT}")
