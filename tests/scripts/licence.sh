#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every source file of the tree names its licence in an SPDX line near its
# top, so a file copied out of the tree still says under which terms.
# Usage: bash licence.sh BUILD_DIR (unused: the tree is the test's own)
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
missing=$(cd "$root" && find . \( -path ./.git -o -path './build*' -o -path './obj-*' -o -path ./debian/tmp \
  -o -path './debian/*/usr' -o -path ./fuzz/corpus \) -prune -o -type f \
  \( -name '*.cpp' -o -name '*.h' -o -name '*.c' -o -name '*.sh' -o -name '*.bash' -o -name CMakeLists.txt \
  -o -name '*.cmake' -o -name '*.py' \) -print | while read -r file; do
  head -3 "$file" | grep -q 'SPDX-License-Identifier: MIT' || echo "$file"
done)
if [ -n "$missing" ]; then
  echo "licence.sh: no SPDX-License-Identifier line in:" >&2
  echo "$missing" >&2
  exit 1
fi
grep -q '^License: MIT' "$root/debian/copyright" || { echo "licence.sh: debian/copyright names no MIT licence" >&2; exit 1; }
echo "licence.sh: every source file names its licence"
