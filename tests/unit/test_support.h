// Helpers for the engine's unit tests: temporary folders, files, and the
// process's standard streams redirected around a call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/random.h"

namespace test_support {

using Bytes = std::vector<uint8_t>;

// A fresh directory under $TMPDIR (or /tmp), removed with all it holds.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const Bytes& bytes) const;
  void write(const std::string& name, const std::string& text) const;

 private:
  std::string path_;
};

Bytes read_file(const std::string& path);

// Makes dir the working directory until destroyed; the engine opens its
// template and mask files relative to it.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::string& dir);
  ~ScopedCwd();
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;

 private:
  std::string previous_;
};

// Sends file descriptor fd (1 or 2) into a temporary file until take()
// returns what arrived. The platform's own buffer is flushed on both sides,
// so marks written without a newline are caught too.
class Capture {
 public:
  explicit Capture(int fd);
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  std::string take();

 private:
  void restore();
  int fd_;
  int saved_ = -1;
  int sink_ = -1;
};

// Puts text on standard input (fd 0) until destroyed.
class StdinFeed {
 public:
  explicit StdinFeed(const std::string& text);
  ~StdinFeed();
  StdinFeed(const StdinFeed&) = delete;
  StdinFeed& operator=(const StdinFeed&) = delete;

 private:
  int saved_ = -1;
};

// Deterministic bytes drawn from an alphabet of the given size (1..256).
Bytes random_bytes(uint32_t& state, size_t count, unsigned alphabet);
using test_random::next_random;

}  // namespace test_support
