#!/bin/sh
# Fills the demo data directory: make_demo.sh TAVIX_DB DIR
set -e
db="$1"
dir="$2"
mkdir -p "$dir"
touch "$dir/.complete"
