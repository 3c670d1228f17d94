# Installs the Debian packages that Quorvel needs and that are missing.
# Sourced by run.sh, test.sh, fuzz.sh and bench/run.sh.

# What building and running the program need; run.sh installs these alone.
QUORVEL_PACKAGES=(
    cmake ninja-build g++ pkg-config git
    qt6-base-dev libgl-dev
    libcurl4-openssl-dev ca-certificates libssl-dev
    libarchive-dev openssl
    rapidjson-dev
    fonts-inter fonts-dejavu-core fonts-noto-color-emoji
    qt6-qpa-plugins
)

# What test.sh adds: the test and benchmark libraries, the reference
# highlighter the tests compare with, and the X server of the X11 run.
QUORVEL_TEST_PACKAGES=(libgtest-dev libbenchmark-dev libpcre2-dev xvfb xauth)

# What fuzz.sh adds: clang and its sanitizer run-times.
QUORVEL_FUZZ_PACKAGES=(clang libclang-rt-14-dev)

# How many jobs a build runs at once: CMAKE_BUILD_PARALLEL_LEVEL, or one per core.
quorvel_jobs() {
    echo "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
}

# Installs QUORVEL_PACKAGES and the packages named as arguments.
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
