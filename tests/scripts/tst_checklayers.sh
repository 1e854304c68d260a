#!/usr/bin/env bash
# The layer check passes on this tree and fails on a copy of it where a file of
# lesson/ includes the home window's header (quoted, in angle brackets, by a
# path from its own folder, or as a .ui form's custom widget header), or
# lesson/ links the home library.
#   tst_checklayers.sh <project root> <work folder>
set -euo pipefail
src=$1
work=$2/tree
check=$src/scripts/check-layers.sh
rm -rf "$work"
mkdir -p "$work"
# The sources and build files of the tree, without tests and build folders.
(cd "$src" && find . -path ./tests -prune -o -path './build*' -prune -o -path ./.git -prune -o \
   \( -name '*.h' -o -name '*.cpp' -o -name '*.c' -o -name '*.ui' -o -name CMakeLists.txt \) -print0 |
   tar --null -T - -cf -) | (cd "$work" && tar -xf -)

fail() { echo "FAIL: $*"; exit 1; }

"$check" "$work" > "$work/../pass.txt" || { cat "$work/../pass.txt"; fail "the unchanged tree does not pass"; }

# An include that points up: lesson/ is below home/.
cp "$work/lesson/videoform.cpp" "$work/../videoform.cpp"
printf '#include "home/homewidget.h"\n' >> "$work/lesson/videoform.cpp"
if "$check" "$work" > "$work/../up.txt"; then fail "an include of home/ in lesson/ passed"; fi
grep -q 'lesson/videoform.cpp: includes "home/homewidget.h" of home/' "$work/../up.txt" ||
  { cat "$work/../up.txt"; fail "the report does not name the include"; }
# The same with the file given on the command line.
if "$check" "$work" lesson/videoform.cpp > /dev/null; then fail "the file list missed the include"; fi
cp "$work/../videoform.cpp" "$work/lesson/videoform.cpp"

# The same include in angle brackets, by a path from lesson/, and as the header
# of a .ui form's custom widget: each is reported with what it names.
# expect_up <case> <file> <expected report line>: the check fails and says so.
expect_up() {
  if "$check" "$work" > "$work/../$1.txt"; then fail "$1: an include of home/ in lesson/ passed"; fi
  grep -qF "$3" "$work/../$1.txt" || { cat "$work/../$1.txt"; fail "$1: the report does not name the include"; }
  cp "$src/$2" "$work/$2"
}
printf '#include <home/homewidget.h>\n' >> "$work/lesson/videoform.cpp"
expect_up angled lesson/videoform.cpp 'lesson/videoform.cpp: includes "home/homewidget.h" of home/, a layer above lesson/'
printf '#include "../home/homewidget.h"\n' >> "$work/lesson/videoform.cpp"
expect_up relative lesson/videoform.cpp 'lesson/videoform.cpp: includes "../home/homewidget.h" (home/homewidget.h) of home/, a layer above lesson/'
# A path from its own folder is reported even where it does not point up.
printf '#include "../common/msgform.h"\n' >> "$work/lesson/videoform.cpp"
expect_up sideways lesson/videoform.cpp 'lesson/videoform.cpp: includes "../common/msgform.h" by a path from its own folder ("common/msgform.h")'
sed -i 's|<header>common/inheritedslider.h</header>|<header>home/homewidget.h</header>|' "$work/lesson/recordplayerframe.ui"
grep -q '<header>home/homewidget.h</header>' "$work/lesson/recordplayerframe.ui" || fail "the form has no custom widget header to change"
expect_up form lesson/recordplayerframe.ui 'lesson/recordplayerframe.ui: includes "home/homewidget.h" of home/, a layer above lesson/'
# An outside library's header with a folder passes.
printf '#include <libavutil/error.h>\n#include <QtCore/qglobal.h>\n' >> "$work/lesson/videoform.cpp"
"$check" "$work" > "$work/../outside.txt" || { cat "$work/../outside.txt"; fail "an outside library's header failed"; }
cp "$src/lesson/videoform.cpp" "$work/lesson/videoform.cpp"

# An include without its folder.
printf '#include "homewidget.h"\n' >> "$work/lesson/qvidedlg.cpp"
if "$check" "$work" > "$work/../bare.txt"; then fail "an include without its folder passed"; fi
grep -q 'lesson/qvidedlg.cpp: includes "homewidget.h" without its folder ("home/homewidget.h")' "$work/../bare.txt" ||
  { cat "$work/../bare.txt"; fail "the report does not name the bare include"; }
(cd "$src" && cp lesson/qvidedlg.cpp "$work/lesson/qvidedlg.cpp")

# A link that points up.
sed -i 's/LIBS kavolo::player /LIBS kavolo::home kavolo::player /' "$work/lesson/CMakeLists.txt"
if "$check" "$work" > "$work/../link.txt"; then fail "a link of home/ from lesson/ passed"; fi
grep -q 'lesson/CMakeLists.txt: links kavolo::home of home/' "$work/../link.txt" ||
  { cat "$work/../link.txt"; fail "the report does not name the link"; }

echo "PASS"
