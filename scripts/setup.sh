#!/usr/bin/env bash
# Installs every Debian package that the build, the tests, the benchmarks and
# the tools need; with --fuzz also clang and the libFuzzer runtime
# (libclang-rt-dev ships libclang_rt.fuzzer) for the fuzzing build; with
# --valgrind also valgrind, for `make test-valgrind`. texlive-latex-base-doc
# (about 85 MB) is there only for its documentation PDFs, which the tests
# check as packets real producers wrote; exiftool reads packets for them.
# Idempotent: does nothing (and prints nothing) when all of them are present.
# Runs without a terminal (CI=true, no standard input).
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libexpat1-dev libboost-dev libqpdf-dev qpdf libicu-dev uuid-dev
  libgtest-dev libgmock-dev libbenchmark-dev libexempi-dev
  binutils
  libcli11-dev nlohmann-json3-dev python3 python3-jsonschema
  libimage-exiftool-perl texlive-latex-base-doc
)

for arg in "$@"; do
  case "$arg" in
    --fuzz) packages+=(clang libclang-rt-dev) ;;
    --valgrind) packages+=(valgrind) ;;
    *) echo "setup: unknown option $arg (known: --fuzz, --valgrind)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  # sudo may ask for a password only when someone is there to type it.
  if ! command -v sudo >/dev/null 2>&1 || { ! sudo -n true 2>/dev/null && ! [ -t 0 ]; }; then
    echo "setup: these packages are missing: ${missing[*]}" >&2
    echo "setup: installing them needs root; run this script as root or with sudo rights" >&2
    exit 1
  fi
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq </dev/null >/dev/null
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null >/dev/null
