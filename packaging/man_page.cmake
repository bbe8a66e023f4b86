# Writes the man page of `melovra` from the command's own --help texts, so the
# page says what the installed command does, with examples. Run as
#   cmake -DTOOL=path/to/melovra -DVERSION=1.0.0 -DSOURCE_DIR=. -DGIT_EXECUTABLE=git -DOUT=melovra.1.gz -P man_page.cmake
include(${CMAKE_CURRENT_LIST_DIR}/doc_helpers.cmake)

help_of(top ${TOOL} melovra)
string(REGEX MATCH "^[^\n]*" summary "${top}")
string(REGEX REPLACE "^melovra: " "" summary "${summary}")
string(REGEX MATCH "Subcommands:\n.*" listing "${top}")
string(REGEX MATCHALL "\n  [a-z]+ " names "${listing}")

as_roff(top_roff "${top}")
man_title(page MELOVRA)
string(APPEND page ".SH NAME\nmelovra \\- ${summary}\n")
string(APPEND page ".SH SYNOPSIS\n.B melovra\n.I command\n[\\fIoptions\\fR] [\\fIfiles\\fR]\n")
string(APPEND page ".SH DESCRIPTION\n.B melovra\nworks on the tunes and pictures of the MELOVRA music disk, through the\ndisk's own loader, sequencer, mixer and card driver.\n.B melovra-disk\nstarts the disk itself: a window with its pictures and sound, ten keys\n(see\n.BR melovra-disk (1)).\n")
string(APPEND page ".PP\n.nf\n${top_roff}.fi\n.SH COMMANDS\n")
foreach(entry IN LISTS names)
  string(STRIP "${entry}" name)
  help_of(text ${TOOL} melovra ${name})
  as_roff(text "${text}")
  string(APPEND page ".SS ${name}\n.nf\n${text}.fi\n")
endforeach()
string(APPEND page ".SH EXIT STATUS\n0 done; 1 the work failed, with one line on standard error saying why; 2 a usage\nerror; 129, 130, 143 stopped by SIGHUP, SIGINT or SIGTERM, with no output put in place.\n")
file(READ ${CMAKE_CURRENT_LIST_DIR}/melovra-examples.1 examples)
string(APPEND page "${examples}")
string(APPEND page ".SH SEE ALSO\n.BR melovra-disk (1).\nThe README and the pages of docs/ in /usr/share/doc/melovra (or the doc folder\nof the prefix it was installed in): every subcommand, the file-safety rules,\nthe module import, the pack format and the pictures.\n")
string(APPEND page "${MAN_COPYRIGHT}")
write_gzipped(${OUT} "${page}")
