#!/usr/bin/env bash
# Installs what is missing, builds the echo tool in release mode and starts it.
# It asks for the remote IPv6 host, an identifier and a number of sequences.
# Raw sockets need root (or the file capability described in README.md).
set -euo pipefail
# The tool writes "Logs.txt" in its current directory: it runs where it was called from.
here=$PWD
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ libcap-dev zlib1g-dev)
missing=()
for p in "${packages[@]}"; do
	dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
	export DEBIAN_FRONTEND=noninteractive
	apt-get update -q </dev/null >&2
	apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null >&2
fi

cmake --preset release >&2
cmake --build --preset release --target nqs-echo >&2
tool=$PWD/build/release/Test/nqs-echo
cd "$here"
exec "$tool"
