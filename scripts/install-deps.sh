#!/bin/sh
# Installs what building and testing need on Debian 12 (run as root or with sudo).
#   cmake, g++, GoogleTest, Google Benchmark, python3: the host programs and tests
#   g++-multilib: the DOS programs (g++ -m16)
#   dosbox, mtools, xvfb, xdotool: the tests inside DOSBox
#   clang: the fuzz target; clang-format: the style check; zip: the DOS and Windows archives
#   g++-mingw-w64-x86-64-posix, wine64: the Windows programs and their tests under wine
#   dpkg-dev, lintian: the Debian package (cpack -G DEB) and its check
#
# With --demo only what examples/demo.sh needs: cmake, make and g++ to build
# mervox2, and GoogleTest and python3, which configuring the project asks
# for. The DOS and Windows programs are then skipped, with a message.
set -e
export DEBIAN_FRONTEND=noninteractive
case "${1:-}" in
  "")
    what="the build and test tools"
    packages="cmake make g++ libgtest-dev libgmock-dev libbenchmark-dev python3 clang-format
      g++-multilib binutils dosbox mtools xvfb xdotool xauth clang libclang-rt-dev zip
      g++-mingw-w64-x86-64-posix wine64 dpkg-dev lintian" ;;
  --demo)
    what="what the demo needs"
    packages="cmake make g++ libgtest-dev python3" ;;
  *)
    echo "usage: install-deps.sh [--demo]" >&2
    exit 2 ;;
esac
echo "install-deps: updating the package lists (apt-get update)..."
apt-get update -qq
echo "install-deps: installing $what..."
# shellcheck disable=SC2086  # the list is split into package names
apt-get install -y -qq --no-install-recommends $packages >/dev/null
echo "install-deps: done"
