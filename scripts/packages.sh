# Installs the Debian packages that Quorvel needs and that are missing.
# Sourced by test.sh and run.sh.

QUORVEL_PACKAGES=(
    cmake ninja-build g++ pkg-config git
    qt6-base-dev libgl-dev
    libcurl4-openssl-dev ca-certificates libssl-dev
    rapidjson-dev
    libgtest-dev libbenchmark-dev libpcre2-dev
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
