// FLTK 1.3 keeps its options and the file chooser's favourites in preference files under
// the user's home (and, for root, under /etc/fltk), and writes them back as soon as it
// has read them: showing a button with the keyboard focus is enough. An installer must
// write nothing outside its target folder, so the linker sends every preference store
// that FLTK opens by scope here instead (ld --wrap, see CMakeLists.txt), where it becomes
// a group of FLTK's store for the running program, which is never read from or written to
// a file. FLTK then sees its built-in defaults and whatever the program sets while it runs.
#include <FL/Fl_Preferences.H>

#include <new>
#include <string>

// The mangled name of Fl_Preferences::Fl_Preferences(Root, const char*, const char*).
extern "C" void __wrap__ZN14Fl_PreferencesC1ENS_4RootEPKcS2_(Fl_Preferences* self,
                                                             Fl_Preferences::Root,
                                                             const char* vendor,
                                                             const char* application) {
  // FLTK's runtime store, reached through a null parent; one group per vendor's application,
  // so two stores of one name share their settings as files of one name would.
  std::string group = std::string(vendor != nullptr ? vendor : "unknown") + "-" +
                      (application != nullptr ? application : "unknown");
  ::new (static_cast<void*>(self))
      Fl_Preferences(static_cast<Fl_Preferences*>(nullptr), group.c_str());
}
