#!/usr/bin/env bash
# Keeps docs/code.md true of the tree: every file or folder it names (a name in backquotes with a
# dot or ending in a slash) exists, and every source file (C++, shell scripts, JavaScript and any
# other program with a #! line) is named. A name in a table row is looked for under that row's
# folder; a file is named by its path, by its path below its row's folder, by its name, or by its
# name without the extension; a header also by its source file's. Under tests/, which the page
# describes by folder, a named folder names what it holds. Files of no row's folder may be named
# anywhere on the page.
#   code_map.sh [SOURCE_DIR]
set -euo pipefail
root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
cd "$root"
[ -f docs/code.md ] || { echo "FAIL: no docs/code.md in $root" >&2; exit 1; }

# The tree as git would take it: no build trees, no node modules (the ignored files).
files="$(find . \( -path ./.git -o -path './build*' -o -path ./tmp -o -path ./tests/web/node_modules \) -prune \
    -o -type f -print | sed 's|^\./||' | LC_ALL=C sort)"
sources="$(while IFS= read -r file; do
    case "$file" in
        *.cpp | *.h | *.sh | *.js) echo "$file" ;;
        *) [ -x "$file" ] && [ "$(head -c 2 "$file")" = '#!' ] && echo "$file" ;;
    esac
done <<<"$files")"

printf "%s\n" "$files" | SOURCES="$sources" awk '
    # One line per name on the page: the row folder it is read under ("" outside the table), the name.
    FNR == NR {
        folder = ""
        line = $0
        if (line ~ /^\| `[^`]*\/` \|/) {
            folder = substr(line, 4)
            folder = substr(folder, 1, index(folder, "`") - 1)
            rows[folder] = 1
            line = substr(line, length(folder) + 6)
        }
        while (match(line, /`[^`]+`/)) {
            name = substr(line, RSTART + 1, RLENGTH - 2)
            line = substr(line, RSTART + RLENGTH)
            names[++count] = name
            nameFolder[count] = folder
        }
        next
    }
    { tree[++treeCount] = $0 }
    function exists(name, folder,    i, path) {
        for (i = 1; i <= treeCount; i++) {
            path = tree[i]
            if (name ~ /\/$/) {
                if (index(path, name) == 1 || index(path, folder name) == 1) return 1
                if (index(path, folder) == 1 && index(path, "/" name) > 0) return 1
            } else {
                if (path == name || path == folder name) return 1
                if (index(path, folder) == 1 && substr(path, length(path) - length(name)) == "/" name) return 1
            }
        }
        return 0
    }
    function stem(file) {
        sub(/.*\//, "", file)
        sub(/\.[^.]*$/, "", file)
        return file
    }
    # A header goes with its source file: either name names both.
    function named(file,    partner) {
        partner = file
        if (sub(/\.h$/, ".cpp", partner) && partner in isSource && namedAlone(partner)) return 1
        return namedAlone(file)
    }
    function namedAlone(file,    top, below, i, name, scope) {
        top = file
        sub(/\/.*/, "/", top)
        if (!(top in rows) || top == file) top = ""
        below = substr(file, length(top) + 1)
        for (i = 1; i <= count; i++) {
            name = names[i]
            if (name == file) return 1
            scope = nameFolder[i]
            if (top != "" && scope != top) continue
            if (name == below || substr(below, length(below) - length(name)) == "/" name) return 1
            if (name !~ /[.\/]/ && name == stem(file)) return 1
            if (top == "tests/" && name ~ /\/$/ && index(below, name) == 1) return 1
        }
        return 0
    }
    END {
        bad = 0
        for (i = 1; i <= count; i++) {
            name = names[i]
            if (name !~ /^[A-Za-z0-9_.][A-Za-z0-9_.\/-]*(\.[A-Za-z0-9]+|\/)$/) continue
            if (!exists(name, nameFolder[i])) {
                printf "docs/code.md names %s%s, which is not in the tree\n", name,
                    nameFolder[i] == "" ? "" : " (under " nameFolder[i] ")"
                bad = 1
            }
        }
        n = split(ENVIRON["SOURCES"], list, "\n")
        for (i = 1; i <= n; i++) isSource[list[i]] = 1
        for (i = 1; i <= n; i++)
            if (list[i] != "" && !named(list[i])) {
                printf "%s is not named in docs/code.md\n", list[i]
                bad = 1
            }
        exit bad
    }
' docs/code.md - || { echo "FAIL: docs/code.md and the tree disagree" >&2; exit 1; }
echo "PASS: docs/code.md names $(grep -c . <<<"$sources") source files, and every file it names is here"
