# The layers of the program's folders (src/), from the bottom, for the native
# and the web build alike. A folder includes only folders of the layers below
# its own and its library links only theirs. A static link misses a symbol
# taken from above when its object is pulled in anyway, so the tests
# Layers.IncludesRunOnlyDown and Layers.LibrariesLinkOnlyDown name every
# include that runs back up and every symbol used from a layer not below.
# The `melovra` command's own files (tools/) sit on top of them all. A new
# folder is one more word on its layer's line; a folder not there yet is
# skipped.
#
# The program is the shell and what lies below it, and the hosts. Module
# import, the score compiler, the offline renderer and the terminal session
# of the interactive tools serve the tools alone: they lie above the shell,
# so that nothing of the program can include them.
set(MELOVRA_LAYERS
  "platform files"
  "pictures music"
  "data"
  "archive soundmem"
  "output"
  "shell"
  "import compose"
  "render host terminal")
set(MELOVRA_TOOL_ONLY_FOLDERS import compose render terminal)

# The folders of the program, bottom up: every folder of the layers but the
# tools' own.
set(MELOVRA_PROGRAM_FOLDERS "")
foreach(layer IN LISTS MELOVRA_LAYERS)
  string(REPLACE " " ";" folders "${layer}")
  foreach(folder IN LISTS folders)
    if(NOT folder IN_LIST MELOVRA_TOOL_ONLY_FOLDERS)
      list(APPEND MELOVRA_PROGRAM_FOLDERS ${folder})
    endif()
  endforeach()
endforeach()
