# What the scripts that write the installed documents share: a program's
# --help text, roff escaping, the source's date, the man pages' licence
# section, and a file written compressed as Debian ships man pages and
# changelogs (gzip -9n: no name, no time stamp, so the same text gives the
# same bytes).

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

# The date of the source, never of the build, so the same tree gives the same
# bytes: SOURCE_DATE_EPOCH when set, else the date of the git commit of
# SOURCE_DIR (GIT_EXECUTABLE), else the date of its CMakeLists.txt (an
# unpacked release); in FORMAT, UTC.
function(source_date out format)
  if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} AND GIT_EXECUTABLE)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} log -1 --format=%ct
                    OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE failed ERROR_QUIET)
    if(NOT failed AND commit_time MATCHES "^[0-9]+$")
      set(ENV{SOURCE_DATE_EPOCH} ${commit_time})
    endif()
  endif()
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    string(TIMESTAMP date "${format}" UTC)  # from SOURCE_DATE_EPOCH
  else()
    file(TIMESTAMP ${SOURCE_DIR}/CMakeLists.txt date "${format}" UTC)
  endif()
  set(${out} "${date}" PARENT_SCOPE)
endfunction()

# The man pages' title line (their footer shows the date and the version)
# for page NAME of section 1.
function(man_title out name)
  source_date(date "%Y-%m-%d")
  set(${out} ".TH ${name} 1 \"${date}\" \"melovra ${VERSION}\" \"User Commands\"\n" PARENT_SCOPE)
endfunction()

# The licences, at the end of both man pages.
set(MAN_COPYRIGHT ".SH COPYRIGHT
Copyright 2026 The MELOVRA developers.
The code is under the MIT licence; the six tunes and the four pictures are
under the Creative Commons Attribution 4.0 International licence (CC BY 4.0).
Both texts are in the copyright file of the documentation folder,
/usr/share/doc/melovra/copyright (or that of the prefix it was installed in).
")
