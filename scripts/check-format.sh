#!/bin/sh
# Fails when clang-format, with the committed .clang-format, would change a C++ file of the
# project, and names each such file.
set -eu
cd "$(dirname "$0")/.."
unformatted=""
for file in $(find bench calculation fuzz services tests window -name '*.cpp' -o -name '*.h' \
    -o -name '*.h.in' | LC_ALL=C sort); do
    clang-format --style=file --assume-filename="${file%.in}" "$file" | cmp -s - "$file" ||
        unformatted="$unformatted $file"
done
if [ -n "$unformatted" ]; then
    echo "clang-format would change:$unformatted"
    echo "run: clang-format -i$unformatted"
    exit 1
fi
echo "every C++ file is formatted"
