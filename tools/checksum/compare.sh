#!/bin/sh
# Compares the kernel digests of two builds: runs each build's qor_checksum
# (on the one-thread table and on a pool of four threads) and prints the
# lines that differ.
#   tools/checksum/compare.sh BUILD_A BUILD_B
# BUILD_A and BUILD_B are build folders (holding out/qor_checksum); exit 0
# when every line agrees, 1 otherwise.
set -eu
if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_A BUILD_B" >&2
  exit 2
fi
a="$1/out/qor_checksum"
b="$2/out/qor_checksum"
for f in "$a" "$b"; do
  if [ ! -x "$f" ]; then
    echo "$f: not built (cmake --build <folder> --target qor_checksum)" >&2
    exit 2
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for threads in 1 4; do
  "$a" --threads "$threads" > "$work/a.txt"
  "$b" --threads "$threads" > "$work/b.txt"
  if ! diff "$work/a.txt" "$work/b.txt" > "$work/diff.txt"; then
    echo "threads $threads: $(grep -c '^<' "$work/diff.txt") of $(wc -l < "$work/a.txt") lines differ"
    cat "$work/diff.txt"
    status=1
  fi
done
if [ "$status" -eq 0 ]; then
  echo "identical: $(wc -l < "$work/a.txt") lines"
fi
exit "$status"
