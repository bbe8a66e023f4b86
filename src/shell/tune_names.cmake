# The six tunes packed onto the program, in the archive's order, for the
# native program and the web page's drive alike. The order is not the keys'
# (F1 is MORCATS.QSX, the second entry): the program finds every tune by its
# name, never by its place.
set(MELOVRA_TUNE_NAMES MORBRAIN.QSX MORCATS.QSX MORRATTE.QSX VESK_1.QSX VESK_2.QSX VESK_3.QSX)
