/* Preloaded into DOSBox: an fwrite to the image named by REFUSE_WRITES_TO at
   or past the offset REFUSE_WRITES_FROM fails with EROFS and writes nothing,
   as on a medium that takes no writes. Nothing is buffered either, so the
   stream's later reads see the disk's bytes. Reads, the image before the
   offset and every other file are untouched. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static FILE* image;

static FILE* noted(FILE* f, const char* path) {
  const char* name = getenv("REFUSE_WRITES_TO");
  if (f && name && strcmp(path, name) == 0) image = f;
  return f;
}

FILE* fopen(const char* path, const char* mode) {
  FILE* (*real)(const char*, const char*) = dlsym(RTLD_NEXT, "fopen");
  return noted(real(path, mode), path);
}

FILE* fopen64(const char* path, const char* mode) {
  FILE* (*real)(const char*, const char*) = dlsym(RTLD_NEXT, "fopen64");
  return noted(real(path, mode), path);
}

size_t fwrite(const void* data, size_t size, size_t count, FILE* f) {
  size_t (*real)(const void*, size_t, size_t, FILE*) = dlsym(RTLD_NEXT, "fwrite");
  if (f != NULL && f == image && ftello(f) >= atoll(getenv("REFUSE_WRITES_FROM"))) {
    errno = EROFS;
    return 0;
  }
  return real(data, size, count, f);
}
