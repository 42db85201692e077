#!/usr/bin/env bash
# A case of scripts/include-graph on a small tree of its own, laid out as the
# library is (the layers' folders, include/, the layer table of
# docs/architecture.md):
#
#   IncludeGraphTest.sh SCRIPT CASE
#
# Each case (the table below) writes a few files into the tree, runs the
# script on it and checks its exit status and a line of its output.
set -uo pipefail
script=$1
case_name=$2

# The cases: name ^ files written, "path=line" separated by ";" (a line
# "#include X" unless it starts with "!", which stands for the whole
# content, \n its line ends) ^ exit status ^ a text the output holds.
cases=(
  'ATreeWithoutCyclesPasses^^0^no cycle among files, no cycle among folders, no include of a higher layer'
  'HeadersThatIncludeEachOtherAreAFileCycle^src/core/A.h="core/B.h";src/core/B.h="core/A.h"^1^files include each other: src/core/A.h -> src/core/B.h -> src/core/A.h'
  'ALowerLayerThatIncludesAnExportedHeaderOfAHigherOneFails^src/core/Call.cpp="Object.h"^1^src/core/Call.cpp:1: includes include/Object.h, a header of src/object, a higher layer than src/core'
  'TwoFoldersThatIncludeEachOtherAreAFolderCycle^src/core/Call.cpp="Object.h"^1^folders include each other: src/core -> src/object -> src/core'
  'FoldersOfOneLayerMayIncludeEachOtherOneWay^src/plugins/Load.cpp="InputBase.h"^0^src/plugins                -> src/core src/components'
  'FoldersOfOneLayerMayNotIncludeEachOtherBothWays^src/plugins/Load.cpp="InputBase.h";src/components/Input.cpp="PluginManager.h"^1^folders include each other: src/components -> src/plugins -> src/components'
  'AFileOfNoLayerFails^src/extra/Thing.cpp="core/Texts.h"^1^src/extra/Thing.cpp belongs to no layer'
  'AnIncludeOfNoFileOfTheTreeFails^src/view/Road.cpp="Missing.h"^1^src/view/Road.cpp:1: includes "Missing.h", which is no file of src/ or include/'
  'ALayerTableThatDiffersFromTheScriptsFails^docs/architecture.md=!## Layers\n\n| `src/platform/` | |\n| `src/core/` | |\n^1^the table "Layers" of docs/architecture.md names other layers'
  'ABackendsFileReachesOnlyItsOwnBackendsHeader^src/platform/posix/include/KROWin32.h=!#pragma once\n;src/platform/win32/include/KROWin32.h=!#pragma once\n#include "posix/Thing.h"\n;src/platform/posix/Thing.h="KROWin32.h"^0^no cycle among files'
  'ASharedFileReachesEitherBackendsHeader^src/platform/posix/include/KROWin32.h=!#pragma once\n;src/platform/win32/include/KROWin32.h=!#pragma once\n#include "Shared.h"\n;src/platform/Shared.h="KROWin32.h"^1^files include each other: src/platform/Shared.h -> src/platform/win32/include/KROWin32.h -> src/platform/Shared.h'
)

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

# write PATH CONTENT: CONTENT, with \n as line ends, into the tree's PATH.
write() {
  mkdir -p "$(dirname "$tree/$1")"
  printf '%b' "$2" > "$tree/$1"
}

# The tree every case starts from: one file per layer, each including one
# of the layer below, and the table of the layers.
write docs/architecture.md '# Architecture\n\n## Layers\n\n| layer | what |\n|---|---|\n| `src/platform/` | |\n| `src/core/` | |\n| `src/object/` | |\n| `src/components/`, `src/function/`, `src/threads/`, `src/plugins/` | |\n| `src/view/` | |\n| `src/KROPluginBasePrj.cpp` | |\n\n## Next\n\n| `src/other/` | |\n'
write src/platform/include/Afx.h '#pragma once\n'
write include/KROExport.h '#pragma once\n'
write src/core/Texts.h '#pragma once\n#include "Afx.h"\n'
write include/Object.h '#pragma once\n#include "KROExport.h"\n'
write src/object/Object.cpp '#include "Object.h"\n#include "core/Texts.h"\n'
write include/InputBase.h '#pragma once\n#include "Object.h"\n'
write include/PluginManager.h '#pragma once\n#include "KROExport.h"\n'
write include/SubFrame.h '#pragma once\n#include "InputBase.h"\n'
write src/view/SubFrame.cpp '#include "SubFrame.h"\n#include <vector>\n'
write src/KROPluginBasePrj.cpp '#include "SubFrame.h"\n'

found=0
for entry in "${cases[@]}"; do
  IFS='^' read -r name files status text <<< "$entry"
  [ "$name" = "$case_name" ] || continue
  found=1
  IFS=';' read -r -a writes <<< "$files"
  for one in "${writes[@]}"; do
    path=${one%%=*}
    content=${one#*=}
    if [ "${content:0:1}" = '!' ]; then
      write "$path" "${content:1}"
    else
      write "$path" "#include $content\n"
    fi
  done
  output=$(bash "$script" "$tree" 2>&1)
  got=$?
  if [ "$got" -ne "$status" ]; then
    echo "expected exit status $status, got $got; output:"
    echo "$output"
    exit 1
  fi
  if [[ "$output" != *"$text"* ]]; then
    echo "expected the output to hold: $text"
    echo "output:"
    echo "$output"
    exit 1
  fi
done
if [ $found -eq 0 ]; then
  echo "no case $case_name"
  exit 1
fi
exit 0
