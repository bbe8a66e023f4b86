# The four pictures of the program image in PictureId order (data/pictures.h),
# for the native program and the web build alike.
set(MELOVRA_PICTURE_NAMES TITLE F7 F8 F10)
