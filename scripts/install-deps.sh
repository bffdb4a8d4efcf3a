#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tools need, when they are missing.
set -euo pipefail
packages=(cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev libboost-dev
          libcli11-dev nlohmann-json3-dev libfmt-dev zlib1g-dev librsvg2-bin python3 clang libclang-rt-14-dev
          libgdal-dev gdal-bin libdxflib-dev
          pybind11-dev python3-dev python3-numpy python3-pytest python3-shapely python3-gdal python3-ezdxf
          python3-dask python3-distributed python3-pandas python3-geopandas python3-flake8
          python3-venv python3-pip python3-setuptools python3-wheel clang-tidy clang-format
          strace jq prusa-slicer)  # strace holds a write up in the signal test; jq runs a README example;
# prusa-slicer slices the G-code fixtures and the post-processing test's model
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=""
    [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
fi
