#!/bin/sh
# Installs what building and testing need on Debian 12 (run as root or with sudo).
#   cmake, g++, GoogleTest, Google Benchmark, python3: the host programs and tests
#   g++-multilib: the DOS programs (g++ -m16)
#   dosbox, mtools, xvfb, xdotool: the tests inside DOSBox
#   clang: the fuzz target; zip: the DOS and Windows archives
#   g++-mingw-w64-x86-64-posix, wine64: the Windows programs and their tests under wine
#   dpkg-dev, lintian: the Debian package (cpack -G DEB) and its check
set -e
export DEBIAN_FRONTEND=noninteractive
echo "install-deps: updating the package lists (apt-get update)..."
apt-get update -qq
echo "install-deps: installing the build and test tools; this takes a few minutes on a fresh machine..."
apt-get install -y -qq --no-install-recommends \
  cmake make g++ libgtest-dev libgmock-dev libbenchmark-dev python3 \
  g++-multilib binutils dosbox mtools xvfb xdotool xauth clang libclang-rt-dev zip \
  g++-mingw-w64-x86-64-posix wine64 dpkg-dev lintian >/dev/null
echo "install-deps: done"
