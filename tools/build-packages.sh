# Sourced by the tools that build the project: the Debian 12 packages they need,
# installed with apt-get (through sudo when not root) when any is missing.

# clang and its sanitizer and libFuzzer runtimes build the fuzz preset; clang-format
# checks the formatting; Qt 6, a font, Xvfb and XTest serve the desktop shell and its tests,
# and libxcb its check that the display answers before Qt starts; openbox is the window
# manager the smoke test runs them under.
build_packages=(build-essential cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev ffmpeg
  clang libclang-rt-14-dev clang-format
  qt6-base-dev qt6-qpa-plugins fonts-dejavu-core xvfb xauth openbox libx11-dev libxcb1-dev libxtst-dev
  libturbojpeg0-dev) # the last for the benchmarks only: the anchor they measure against

install_build_packages() {
  local missing=() p sudo=""
  for p in "${build_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}
