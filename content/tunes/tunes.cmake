# The six tunes, compiled from their scores by `melovra compose` into
# MELOVRA_CONTENT_DIR under the names of the program's six tune slots.
set(MELOVRA_TUNE_SCORES
  morcats:MORCATS
  morbrain:MORBRAIN
  moorrats:MORRATTE
  tidewater:VESK_1
  glassrain:VESK_2
  homecoming:VESK_3)

set(tune_files "")
foreach(entry IN LISTS MELOVRA_TUNE_SCORES)
  string(REPLACE ":" ";" entry "${entry}")
  list(GET entry 0 score)
  list(GET entry 1 slot)
  set(score_file ${CMAKE_CURRENT_LIST_DIR}/${score}.score)
  set(tune_file ${MELOVRA_CONTENT_DIR}/${slot}.QSX)
  add_custom_command(OUTPUT ${tune_file}
    COMMAND melovra compose ${score_file} -o ${tune_file}
    DEPENDS ${score_file} melovra
    COMMENT "Composing ${slot}.QSX from ${score}.score"
    VERBATIM)
  list(APPEND tune_files ${tune_file})
endforeach()
add_custom_target(melovra_tunes ALL DEPENDS ${tune_files})
