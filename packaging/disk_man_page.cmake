# Writes the man page of `melovra-disk` from its template, with the settings
# section taken from the program's own --help, so the page lists what the
# installed disk reads. Run as
#   cmake -DPROGRAM=path/to/MELOVRA!.EXE -DTEMPLATE=melovra-disk.1.in -DVERSION=1.0.0 -DSOURCE_DIR=. -DGIT_EXECUTABLE=git
#         -DOUT=melovra-disk.1.gz -P disk_man_page.cmake
include(${CMAKE_CURRENT_LIST_DIR}/doc_helpers.cmake)

# The help: a version line, a paragraph, then each setting as a line
# "NAME (default: VALUE)" and its text indented by four spaces.
help_of(help ${PROGRAM} MELOVRA!.EXE)
string(REGEX REPLACE "^.*\n\n([^ \n])" "\\1" settings "${help}")
string(REPLACE ";" "," countable "${settings}")
string(REGEX MATCHALL "(^|\n)[^ \n][^\n]*" lines "${countable}")
string(REGEX MATCHALL "(^|\n)[A-Z][A-Z0-9_]* \\(default: [^\n]*\\)" names "${countable}")
list(LENGTH lines line_count)
list(LENGTH names name_count)
if(name_count EQUAL 0 OR NOT name_count EQUAL line_count)
  message(FATAL_ERROR "${PROGRAM} --help: ${line_count} unindented lines, ${name_count} of them settings")
endif()

# Each setting a tagged paragraph: the name in bold with its default, the
# text filled.
string(REGEX REPLACE "\n    " "\n" settings "${settings}")
as_roff(settings "${settings}")
string(REGEX REPLACE "(^|\n)([A-Z][A-Z0-9_]*) \\(default: ([^\n]*)\\)" "\\1.TP\n\\\\fB\\2\\\\fR (default: \\3)" SETTINGS "${settings}")
string(STRIP "${SETTINGS}" SETTINGS)

man_title(TITLE MELOVRA-DISK)
set(COPYRIGHT "${MAN_COPYRIGHT}")
file(READ ${TEMPLATE} page)
string(CONFIGURE "${page}" page @ONLY)
write_gzipped(${OUT} "${page}")
