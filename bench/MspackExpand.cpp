// mspack-expand IN OUT: expands one SZDD file with libmspack, so the benchmark can put
// an independent decoder's whole-process speed beside ours. Used only by the benchmark.
#include <mspack.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mspack-expand IN OUT\n");
    return 2;
  }
  msszdd_decompressor* decompressor = mspack_create_szdd_decompressor(nullptr);
  if (decompressor == nullptr) {
    std::fprintf(stderr, "mspack-expand: cannot create the decompressor\n");
    return 1;
  }
  int result = decompressor->decompress(decompressor, argv[1], argv[2]);
  mspack_destroy_szdd_decompressor(decompressor);
  if (result != MSPACK_ERR_OK) {
    std::fprintf(stderr, "mspack-expand: %s: error %d\n", argv[1], result);
    return 1;
  }
  return 0;
}
