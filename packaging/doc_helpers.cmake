# What the scripts that write the installed documents share: a program's
# --help text, roff escaping, and a file written compressed as Debian ships
# man pages and changelogs (gzip -9n: no name, no time stamp, so the same
# text gives the same bytes).

# The --help text of PROGRAM (with ARGN before --help), the program's path
# in it replaced by NAME: the usage lines name it by the path it was run from.
function(help_of out program name)
  execute_process(COMMAND ${program} ${ARGN} --help OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${program} ${ARGN} --help failed (${rc})")
  endif()
  string(REPLACE "${program}" "${name}" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# roff: backslashes escaped, and a line that starts with . or ' is text.
function(as_roff out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Writes TEXT to PATH compressed with gzip -9n, aside first and renamed into
# place when whole.
function(write_gzipped path text)
  file(WRITE "${path}.text" "${text}")
  execute_process(COMMAND gzip -9n -c "${path}.text" OUTPUT_FILE "${path}.part" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip ${path} failed (${rc})")
  endif()
  file(REMOVE "${path}.text")
  file(RENAME "${path}.part" "${path}")
endfunction()
