#!/usr/bin/env bash
# Compares the object files of two build folders (or two copies of their
# object trees): the proof that a change which only moves code compiles to
# the same machine code and data.
#
#   tools/checksum/compare_objects.sh BEFORE AFTER [SUBTREE] [MAP]
#
# SUBTREE (default vm) is the part of the object tree compared. MAP is a
# file of lines "before-path after-path" (relative to the subtree) for
# objects whose source file moved. Each object of BEFORE is compared with
# its counterpart in AFTER: byte for byte, and where the bytes differ, by
# its disassembly (instruction addresses dropped, relocations by symbol) and
# the contents of every section that is not a symbol or string table. The
# last line gives the counts; the exit status is 1 when an object differs or
# has no counterpart. Objects that only AFTER has are listed as new.
set -euo pipefail
before=${1:?before folder}
after=${2:?after folder}
subtree=${3:-vm}
map=${4:-}

declare -A moved=()
if [[ -n "$map" ]]; then
  while read -r from to; do
    [[ -z "$from" || "$from" == \#* ]] && continue
    moved[$from]=$to
  done < "$map"
fi

# The code and data of an object without the things that name where it was
# built: the file name line, instruction addresses and the bytes column.
listing() {
  objdump -d -r --no-show-raw-insn "$1" | tail -n +3 | sed -E 's/^ *[0-9a-f]+:\t//'
  objdump -s "$1" | tail -n +3 |
    awk '/^Contents of section \.(comment|note)/ { skip = 1; next } /^Contents of section/ { skip = 0 } !skip'
}

identical=0 same=0 differing=0 missing=0
declare -A seen=()
while IFS= read -r -d '' object; do
  relative=${object#"$before/$subtree/"}
  counterpart=${moved[$relative]:-$relative}
  seen[$counterpart]=1
  other="$after/$subtree/$counterpart"
  if [[ ! -f "$other" ]]; then
    echo "missing: $relative (looked for $counterpart)"
    missing=$((missing + 1))
  elif cmp -s "$object" "$other"; then
    identical=$((identical + 1))
  elif diff -q <(listing "$object") <(listing "$other") > /dev/null; then
    same=$((same + 1))
  else
    echo "differs: $relative"
    differing=$((differing + 1))
  fi
done < <(find "$before/$subtree" -name '*.o' -print0 | sort -z)

added=0
while IFS= read -r -d '' object; do
  relative=${object#"$after/$subtree/"}
  if [[ -z "${seen[$relative]:-}" ]]; then
    echo "new: $relative"
    added=$((added + 1))
  fi
done < <(find "$after/$subtree" -name '*.o' -print0 | sort -z)

echo "identical bytes $identical, same code and data $same, differing $differing, missing $missing, new $added"
[[ $differing -eq 0 && $missing -eq 0 ]]
