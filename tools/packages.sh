# Installs the Debian packages named as arguments that are missing.
# Source it and call need_packages PKG...
need_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${missing[*]}; run as root or install them with apt-get" >&2
    return 1
  fi
  echo "installing with apt-get (this takes a few minutes the first time): ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# The readers of "wendrik-cli convert": expat (GPX, KML), zlib and its
# minizip (KMZ), RapidJSON (GeoJSON, headers alone, so they serve every
# build). The host links Debian's libraries, Windows its zlib; dpkg-dev
# unpacks the sources the cross builds compile (tools/debian-source.sh).
BUILD_PACKAGES=(cmake make g++ g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 libwine fonts-wine
                libexpat1-dev zlib1g-dev libminizip-dev libz-mingw-w64-dev rapidjson-dev dpkg-dev)
# gpsbabel: the independent reading of the KML and GeoJSON convert writes.
TEST_PACKAGES=(googletest libgtest-dev libbenchmark-dev xvfb xauth imagemagick faketime clang libfuzzer-14-dev libclang-rt-14-dev
               g++-arm-linux-gnueabi qemu-user gpsbabel)

# Debian's sources of expat and zlib for the cross builds (Windows, armel),
# unpacked and checked under ROOT/build/PACKAGE-source; CMake's configure
# step checks them again. Needs the build packages (dpkg-dev).
need_library_sources() {
  local p
  for p in expat zlib; do
    "$(dirname "${BASH_SOURCE[0]}")/debian-source.sh" "$p" "$1/build/$p-source" || return 1
  done
}
