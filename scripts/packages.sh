# Installs the Debian packages that Quorvel needs and that are missing.
# Sourced by test.sh, run.sh and fuzz.sh.

QUORVEL_PACKAGES=(
    cmake ninja-build g++ pkg-config git
    qt6-base-dev libgl-dev
    libcurl4-openssl-dev ca-certificates libssl-dev
    libarchive-dev openssl
    rapidjson-dev
    libgtest-dev libbenchmark-dev libpcre2-dev
    clang libclang-rt-14-dev
    fonts-inter fonts-dejavu-core fonts-noto-color-emoji
    qt6-qpa-plugins xvfb xauth
)

quorvel_install_packages() {
    local missing=()
    local package
    for package in "${QUORVEL_PACKAGES[@]}" "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    echo "Installing: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo=(sudo)
    fi
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
