option(VORDA_SANITIZE "Build everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(VORDA_SANITIZE)
  # -O1, as the sanitizers' own documentation advises: at -O0 the digest and the checksum of
  # a whole instrumented installer (tens of MB) take seconds on every run the tests start.
  # GCC's may-be-uninitialized analysis gives false alarms inside libstdc++ (std::regex) on
  # instrumented code; the plain build keeps the warning.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
    -O1 -Wno-maybe-uninitialized)
  add_link_options(-fsanitize=address,undefined)
endif()
