/* FLTK's configuration for the X11 build on Linux, written by hand for the vendored FLTK
   1.3.8 so that it is the one Debian's libfltk1.3-dev is built with: Xft with fontconfig,
   Xinerama, the double buffer extension, Xfixes, Xcursor, Xrender, dlsym, threads, the POSIX
   scandir, select rather than poll. Keys and meanings: FLTK's configh.in. */
#define FLTK_DATADIR "/usr/share/fltk"
#define FLTK_DOCDIR "/usr/share/doc/fltk"
#define BORDER_WIDTH 2
#define HAVE_GL 0
#define HAVE_GL_GLU_H 0
#undef HAVE_GLXGETPROCADDRESSARB
#define USE_COLORMAP 1
#define HAVE_XINERAMA 1
#define USE_XFT 1
#define HAVE_XDBE 1
#define USE_XDBE HAVE_XDBE
#define HAVE_XFIXES 1
#define HAVE_XCURSOR 1
#define HAVE_XRENDER 1
#define HAVE_X11_XREGION_H 1
#undef __APPLE_QUARTZ__
#define USE_X11 1
#define HAVE_OVERLAY 0
#define HAVE_GL_OVERLAY HAVE_OVERLAY
#define WORDS_BIGENDIAN 0
#define U16 unsigned short
#define U32 unsigned
#define U64 unsigned long
#define HAVE_DIRENT_H 1
#undef HAVE_SYS_NDIR_H
#undef HAVE_SYS_DIR_H
#undef HAVE_NDIR_H
#define HAVE_SCANDIR 1
#define HAVE_SCANDIR_POSIX 1
#define HAVE_VSNPRINTF 1
#define HAVE_SNPRINTF 1
#define HAVE_STRINGS_H 1
#define HAVE_STRCASECMP 1
#undef HAVE_STRLCAT
#undef HAVE_STRLCPY
#define HAVE_LOCALE_H 1
#define HAVE_LOCALECONV 1
#define HAVE_SYS_SELECT_H 1
#undef HAVE_SYS_STDTYPES_H
#define USE_POLL 0
#undef HAVE_LIBPNG
#undef HAVE_LIBZ
#undef HAVE_LIBJPEG
#undef FLTK_USE_CAIRO
#undef FLTK_HAVE_CAIRO
#undef HAVE_PNG_H
#undef HAVE_LIBPNG_PNG_H
#undef HAVE_PNG_GET_VALID
#undef HAVE_PNG_SET_TRNS_TO_ALPHA
#define HAVE_PTHREAD 1
#define HAVE_PTHREAD_H 1
#undef HAVE_ALSA_ASOUNDLIB_H
#define HAVE_LONG_LONG 1
#ifdef HAVE_LONG_LONG
#  define FLTK_LLFMT "%lld"
#  define FLTK_LLCAST (long long)
#else
#  define FLTK_LLFMT "%ld"
#  define FLTK_LLCAST (long)
#endif
#define HAVE_DLFCN_H 1
#define HAVE_DLSYM 1
