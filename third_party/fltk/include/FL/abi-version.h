/* FLTK's ABI configuration, as FLTK's configure writes it by default: the ABI of the
   release, FL_ABI_VERSION left undefined (as in Debian's libfltk1.3-dev). */
/* #undef FL_ABI_VERSION */
