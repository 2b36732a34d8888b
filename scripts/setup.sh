#!/usr/bin/env bash
# Installs what the build needs on Debian 12 and provides SDL3 3.2.
# A second run finds everything in place and returns within seconds.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

packages=(build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev googletest libbenchmark-dev cc65 libstb-dev xvfb xauth xdotool
  libx11-dev libxext-dev libxrandr-dev libxcursor-dev libxi-dev libxss-dev libxfixes-dev
  libxkbcommon-dev libxtst-dev libasound2-dev libpulse-dev libgl-dev libegl-dev libgl1-mesa-dri libdw-dev dpkg-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# Downloads Debian's SDL3 source package of the newer suite into the folder
# $1, checked against the Debian archive keyring the machine already has.
# The index update and the download run as the calling user, with their own
# lists and cache inside that folder, so the clean-up needs no more rights
# than the download had and the system's apt state stays untouched.
sdl3_download() {
  local work=$1 keyring=/usr/share/keyrings/debian-archive-keyring.gpg uri="" f
  rm -rf "$work"; mkdir -p "$work/lists/partial" "$work/cache/archives/partial"
  # The machine's own Debian mirror, read from its sources; nothing is hard-coded.
  for f in /etc/apt/sources.list.d/debian.sources /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    uri=$(awk '/^URIs:/{u=$2} /^Suites:/ && u!="" && $0 ~ /bookworm( |$)/ {print u; exit}' "$f")
    [ -n "$uri" ] && break
  done
  if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
    uri=$(awk '$1=="deb" && $0 ~ /debian/ && $0 !~ /security/ {for(i=2;i<=NF;i++) if ($i ~ /^(https?|file):/) {print $i; exit}}' /etc/apt/sources.list)
  fi
  if [ -z "$uri" ]; then echo "setup: no Debian mirror found in the apt sources" >&2; exit 1; fi
  if [ ! -r "$keyring" ]; then
    echo "setup: the Debian archive keyring $keyring is missing (package debian-archive-keyring): cannot check the SDL3 source" >&2
    exit 1
  fi
  echo "deb-src [signed-by=$keyring] $uri trixie main" > "$work/sources.list"
  local opts=(-o Dir::Etc::sourcelist="$work/sources.list" -o Dir::Etc::sourceparts=- -o Dir::State::Lists="$work/lists"
    -o Dir::Cache="$work/cache" -o APT::Get::List-Cleanup=0 -o APT::Sandbox::User="$(id -un)")
  # A signature that does not verify leaves no index behind: stop there.
  if ! apt-get "${opts[@]}" update -qq >"$work/update.log" 2>&1 || ! ls "$work/lists/"*_Sources* >/dev/null 2>&1 ||
    grep -qE "NO_PUBKEY|BADSIG|EXPKEYSIG|not signed|GPG error" "$work/update.log"; then
    echo "setup: the SDL3 source index of $uri (trixie) did not verify against $keyring:" >&2
    cat "$work/update.log" >&2
    exit 1
  fi
  if ! (cd "$work" && apt-get "${opts[@]}" source --download-only libsdl3 >"$work/source.log" 2>&1); then
    echo "setup: the SDL3 source package could not be downloaded and checked:" >&2
    cat "$work/source.log" >&2
    exit 1
  fi
}

# SDL3: the distribution's package when there is one, else Debian's own source
# package from the newer suite, built once into .deps/sdl3 inside the checkout.
if pkg-config --exists sdl3 2>/dev/null; then exit 0; fi
prefix="$top/.deps/sdl3"
if [ -f "$prefix/lib/pkgconfig/sdl3.pc" ] || [ -f "$prefix/lib/cmake/SDL3/SDL3Config.cmake" ]; then exit 0; fi
if apt-cache show libsdl3-dev >/dev/null 2>&1; then
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq libsdl3-dev >/dev/null && exit 0
fi
echo "setup: building SDL3 from Debian's source package into $prefix"
work="$top/.deps/sdl3-src"
sdl3_download "$work"
tarball=$(ls "$work"/libsdl3_*.orig.tar.* | head -n 1)
mkdir -p "$work/src" && tar -xf "$tarball" -C "$work/src" --strip-components=1
cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF -DSDL_STATIC=OFF >/dev/null
cmake --build "$work/build" >/dev/null
cmake --install "$work/build" >/dev/null
rm -rf "$work"
echo "setup: SDL3 installed in $prefix"
