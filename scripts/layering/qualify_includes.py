#!/usr/bin/env python3
"""Layer moves and folder-qualified includes for the kavolo tree.

Usage:  qualify_includes.py [REPO]        (default: the current directory)
        qualify_includes.py --dry-run [REPO]

1. Moves files and folders to their layer's folder with `git mv` (a move whose
   source is gone is skipped, so the script can run again after a merge that
   brought files to the old places).
2. Rewrites every `#include "name.h"` of a product header (any folder below the
   repository root except build*/, tests/, bench/) to its path from the
   repository root, e.g. `#include "lesson/videoform.h"`, in product code,
   tests and benchmarks. Headers of the tests (their own folders) and
   generated headers (ui_*.h, moc) stay as they are.
3. Rewrites paths of moved folders in CMakeLists.txt and shell scripts.
Idempotent: a second run changes nothing.
"""
import os
import re
import subprocess
import sys

DRY = '--dry-run' in sys.argv
args = [a for a in sys.argv[1:] if not a.startswith('--')]
ROOT = os.path.abspath(args[0] if args else '.')

# (source, destination): a folder moves with everything below it (file by
# file, into an existing folder too); a file moves to the destination path.
MOVES = [
    ('app/core', 'core'),
    ('app/services', 'services'),
    ('app/servercontext.h', 'context/servercontext.h'),
    ('app/servercontext.cpp', 'context/servercontext.cpp'),
    ('app/contextutils.cpp', 'context/contextutils.cpp'),
    ('app/contextparts.h', 'context/contextparts.h'),
    ('app/qthemepath.h', 'context/qthemepath.h'),
    ('app/qthemepath.cpp', 'context/qthemepath.cpp'),
    ('app/appresources.h', 'context/appresources.h'),
    ('app/appresources.cpp', 'context/appresources.cpp'),
    ('app/resources', 'context/resources'),
    ('webbridge/agency.h', 'context/agency.h'),
    ('webbridge/agency.cpp', 'context/agency.cpp'),
    ('webbridge/jsmessagelistener.h', 'context/jsmessagelistener.h'),
    ('webbridge/opencourseframe.h', 'lesson/opencourseframe.h'),
    ('webbridge/opencourseframe.cpp', 'lesson/opencourseframe.cpp'),
    ('webbridge/opencourseframe.ui', 'lesson/opencourseframe.ui'),
    ('webbridge/resources', 'lesson/resources'),
    ('classroom/qpublicplayer.h', 'lesson/frame/qpublicplayer.h'),
    ('classroom/qpublicplayer.cpp', 'lesson/frame/qpublicplayer.cpp'),
    ('lesson/lessonresources.h', 'lesson/frame/lessonresources.h'),
    ('lesson/lessonresources.cpp', 'lesson/frame/lessonresources.cpp'),
    ('common/playbackstc.h', 'entity/playbackstc.h'),
    # Test folders mirror the product folders; road tests in tests/roads/.
    ('tests/app/tst_logging.cpp', 'tests/core/tst_logging.cpp'),
    ('tests/app/tst_manifest.cpp', 'tests/core/tst_manifest.cpp'),
    ('tests/app/tst_settings.cpp', 'tests/context/tst_settings.cpp'),
    ('tests/app/tst_context.cpp', 'tests/context/tst_context.cpp'),
    ('tests/app/CMakeLists.txt', 'tests/context/CMakeLists.txt'),
    ('tests/startup/tst_loginroad.cpp', 'tests/roads/tst_loginroad.cpp'),
    ('tests/startup/tst_homeroad.cpp', 'tests/roads/tst_homeroad.cpp'),
    ('tests/startup/tst_menuroad.cpp', 'tests/roads/tst_menuroad.cpp'),
    ('tests/startup/tst_recordedroad.cpp', 'tests/roads/tst_recordedroad.cpp'),
    ('tests/startup/tst_liveheartbeatroad.cpp', 'tests/roads/tst_liveheartbeatroad.cpp'),
    ('tests/startup/tst_liveroad.cpp', 'tests/roads/tst_liveroad.cpp'),
    ('tests/startup/tst_replayroad.cpp', 'tests/roads/tst_replayroad.cpp'),
    ('tests/devcheck/tst_devcheckroad.cpp', 'tests/roads/tst_devcheckroad.cpp'),
    ('tests/opening/tst_openingroad.cpp', 'tests/roads/tst_openingroad.cpp'),
    ('tests/update/tst_updateroad.cpp', 'tests/roads/tst_updateroad.cpp'),
    ('tests/lessoncontest/tst_contestroad.cpp', 'tests/roads/tst_contestroad.cpp'),
    ('tests/startup', 'tests/app'),
    ('tests/devcheck', 'tests/live/devcheck'),
    ('tests/downloads', 'tests/home/downloads'),
    ('tests/menu', 'tests/home/menu'),
    ('tests/opening', 'tests/home/opening'),
    ('tests/update', 'tests/home/update'),
    ('tests/primaryclass', 'tests/home/primaryclass'),
    ('tests/entity2', 'tests/entity/events'),
    ('tests/lessonassets', 'tests/lesson/assets'),
    ('tests/lessoncontest', 'tests/lesson/contest'),
    ('tests/lessonwin', 'tests/lesson/window'),
    ('tests/replay', 'tests/playback/replay'),
    ('tests/replayframe', 'tests/playback/replayframe'),
    ('tests/services_download', 'tests/services/download'),
    ('tests/widgets', 'tests/common/widgets'),
    ('tests/net', 'tests/include/proinclude'),
    ('tests/player', 'tests/include/proinclude/player'),
    ('tests/fakes', 'tests/tools/fakes'),
]

# Folder paths as written in build files and scripts (a moved test folder's
# CMakeLists.txt is edited by hand where its content splits).
PATH_REWRITES = [
    ('tests/startup/tst_demotour', 'tests/roads/tst_demotour'),
    ('tests/lessonwin', 'tests/lesson/window'),
    ('tests/lessonassets', 'tests/lesson/assets'),
    ('tests/lessoncontest', 'tests/lesson/contest'),
    ('tests/replayframe', 'tests/playback/replayframe'),
    ('tests/replay', 'tests/playback/replay'),
    ('tests/services_download', 'tests/services/download'),
    ('tests/entity2', 'tests/entity/events'),
    ('tests/widgets', 'tests/common/widgets'),
    ('tests/downloads', 'tests/home/downloads'),
    ('tests/menu', 'tests/home/menu'),
    ('tests/opening', 'tests/home/opening'),
    ('tests/update', 'tests/home/update'),
    ('tests/primaryclass', 'tests/home/primaryclass'),
    ('tests/devcheck', 'tests/live/devcheck'),
    ('tests/fakes', 'tests/tools/fakes'),
    ('tests/player', 'tests/include/proinclude/player'),
    ('tests/net', 'tests/include/proinclude'),
    ('tests/startup', 'tests/app'),
    ('app/core', 'core'),
    ('app/services', 'services'),
    ('app/resources', 'context/resources'),
]

SKIP_TOP = ('build', '.git', '.cache')


def run(*cmd):
    if DRY:
        print(' '.join(cmd))
        return
    subprocess.run(cmd, cwd=ROOT, check=True)


def tracked(path):
    out = subprocess.run(['git', 'ls-files', '--error-unmatch', path], cwd=ROOT,
                         capture_output=True)
    return out.returncode == 0


def move_file(src, dst):
    s, d = os.path.join(ROOT, src), os.path.join(ROOT, dst)
    if not os.path.isfile(s):
        return
    if os.path.exists(d):
        print(f'both exist, left alone: {src} -> {dst}', file=sys.stderr)
        return
    if not DRY:
        os.makedirs(os.path.dirname(d), exist_ok=True)
    if tracked(src):
        run('git', 'mv', src, dst)
    elif not DRY:
        os.rename(s, d)


def do_moves():
    for src, dst in MOVES:
        s = os.path.join(ROOT, src)
        if os.path.isdir(s):
            for dp, dn, fn in os.walk(s):
                for f in sorted(fn):
                    rel = os.path.relpath(os.path.join(dp, f), ROOT)
                    move_file(rel, dst + rel[len(src):])
            if not DRY:
                for dp, dn, fn in sorted(os.walk(s), key=lambda t: -len(t[0])):
                    if not os.listdir(dp):
                        os.rmdir(dp)
        else:
            move_file(src, dst)


def product_headers():
    """basename -> path from the root, of every product header."""
    found = {}
    dups = set()
    for dp, dn, fn in os.walk(ROOT):
        rel = os.path.relpath(dp, ROOT)
        top = rel.split(os.sep)[0]
        if rel == '.':
            dn[:] = [d for d in dn if not d.startswith(SKIP_TOP) and d not in ('tests', 'bench')]
            continue
        for f in fn:
            if f.endswith('.h'):
                path = os.path.join(rel, f).replace(os.sep, '/')
                if f in found and found[f] != path:
                    dups.add(f)
                found[f] = path
    for f in dups:
        print(f'header name used twice, left bare: {f}', file=sys.stderr)
        del found[f]
    return found


INCLUDE = re.compile(r'^(\s*#\s*include\s+)"([^"]+)"', re.M)
# A product header named in angle brackets (<logging.h>) is one of ours too.
ANGLED = re.compile(r'^(\s*#\s*include\s+)<([^>/]+\.h)>', re.M)


QUOTED = re.compile(r'^#include "([^"]+)"\s*$')


def sort_blocks(text, filename):
    """Sorts each run of consecutive `#include "..."` lines by path; a source
    file's own header stays first."""
    lines = text.split('\n')
    own = filename.rsplit('.', 1)[0] + '.h'
    out, i = [], 0
    while i < len(lines):
        if not QUOTED.match(lines[i]):
            out.append(lines[i])
            i += 1
            continue
        j = i
        while j < len(lines) and QUOTED.match(lines[j]):
            j += 1
        block = lines[i:j]
        head = []
        if block and QUOTED.match(block[0]).group(1).rsplit('/', 1)[-1] == own:
            head, block = block[:1], block[1:]
        out.extend(head + sorted(block, key=lambda l: QUOTED.match(l).group(1)))
        i = j
    return '\n'.join(out)


def rewrite_includes(headers):
    changed = 0
    for dp, dn, fn in os.walk(ROOT):
        rel = os.path.relpath(dp, ROOT)
        if rel == '.':
            dn[:] = [d for d in dn if not d.startswith(SKIP_TOP)]
        for f in fn:
            path = os.path.join(dp, f)
            if f.endswith('.ui'):
                # The custom widgets' headers that the form's generated header includes.
                text = open(path, encoding='utf-8').read()
                new = re.sub(r'<header>([^<]+)</header>',
                             lambda m: f'<header>{headers.get(m.group(1).rsplit("/", 1)[-1], m.group(1))}</header>',
                             text)
                if new != text:
                    changed += 1
                    if not DRY:
                        open(path, 'w', encoding='utf-8').write(new)
                continue
            if not f.endswith(('.h', '.cpp', '.hpp', '.cc', '.c')):
                continue
            text = open(path, encoding='utf-8', errors='surrogateescape').read()

            def repl(m):
                name = m.group(2)
                base = name.rsplit('/', 1)[-1]
                target = headers.get(base)
                if not target or name == target:
                    return m.group(0)
                # A header of the including file's own test folder wins.
                local = os.path.normpath(os.path.join(dp, name))
                if os.path.isfile(local) and os.path.relpath(local, ROOT).replace(os.sep, '/') != target:
                    return m.group(0)
                return f'{m.group(1)}"{target}"'

            def angled(m):
                target = headers.get(m.group(2))
                return f'{m.group(1)}"{target}"' if target else m.group(0)

            new = sort_blocks(INCLUDE.sub(repl, ANGLED.sub(angled, text)), f)
            if new != text:
                changed += 1
                if not DRY:
                    open(path, 'w', encoding='utf-8', errors='surrogateescape').write(new)
    print(f'includes rewritten in {changed} files')


def rewrite_paths():
    for dp, dn, fn in os.walk(ROOT):
        rel = os.path.relpath(dp, ROOT)
        if rel == '.':
            dn[:] = [d for d in dn if not d.startswith(SKIP_TOP)]
        for f in fn:
            if f != 'CMakeLists.txt' and not f.endswith(('.sh', '.cmake')):
                continue
            path = os.path.join(dp, f)
            text = open(path, encoding='utf-8').read()
            new = text
            for old, to in PATH_REWRITES:
                new = re.sub(r'(?<![\w/])' + re.escape(old) + r'(?=[/\s")}]|$)', to, new, flags=re.M)
                new = re.sub(r'(?<=[/}])' + re.escape(old) + r'(?=[/\s")}]|$)', to, new, flags=re.M)
            if new != text and not DRY:
                open(path, 'w', encoding='utf-8').write(new)
                print('paths rewritten:', os.path.relpath(path, ROOT))


ROADS_HEAD = """# The real road: kavolo_testable (the client with its probe, tests/app/) or the
# companion programs run as processes against the local school server, on an X
# display of their own.
"""


def statement_end(lines, i):
    depth = 0
    for j in range(i, len(lines)):
        code = lines[j].split('#', 1)[0]
        depth += code.count('(') - code.count(')')
        if depth <= 0:
            return j
    return len(lines) - 1


def take_block(lines, name):
    """Removes the lines that define test `name` (its comment, its
    kavolo_add_test and the statements right after it that name it) and
    returns them, or None."""
    start = next((i for i, l in enumerate(lines)
                  if re.match(r'\s*kavolo_add_test\(\s*' + re.escape(name) + r'\b', l)), None)
    if start is None:
        return None
    first = start
    while first > 0 and lines[first - 1].lstrip().startswith('#'):
        first -= 1
    end = statement_end(lines, start)
    j = end + 1
    while j < len(lines):
        k = j
        while k < len(lines) and lines[k].lstrip().startswith('#'):
            k += 1
        if k < len(lines) and re.match(r'\s*\w+\(\s*' + re.escape(name) + r'\b', lines[k]):
            end = statement_end(lines, k)
            j = end + 1
        else:
            break
    block = lines[first:end + 1]
    del lines[first:end + 1]
    # No double blank line where the block was.
    if 0 < first < len(lines) and not lines[first].strip() and not lines[first - 1].strip():
        del lines[first]
    return block


def move_roads():
    """Road tests (they drive a program through its probe: clientroad.h or
    startupfixture.h) live in tests/roads/ with their build lines."""
    tests = os.path.join(ROOT, 'tests')
    roads = os.path.join(tests, 'roads')
    for dp, dn, fn in os.walk(tests):
        if os.path.abspath(dp) == roads:
            continue
        for f in sorted(fn):
            if re.match(r'tst_\w+road\.cpp$', f):
                text = open(os.path.join(dp, f), encoding='utf-8').read()
                if '"clientroad.h"' in text or '"startupfixture.h"' in text:
                    move_file(os.path.relpath(os.path.join(dp, f), ROOT), 'tests/roads/' + f)
    if not os.path.isdir(roads):
        return
    names = sorted(f[:-4] for f in os.listdir(roads) if f.endswith('.cpp'))
    cm_roads = os.path.join(roads, 'CMakeLists.txt')
    road_text = open(cm_roads, encoding='utf-8').read() if os.path.exists(cm_roads) else ROADS_HEAD
    for dp, dn, fn in os.walk(tests):
        if os.path.abspath(dp) == roads or 'CMakeLists.txt' not in fn:
            continue
        path = os.path.join(dp, 'CMakeLists.txt')
        lines = open(path, encoding='utf-8').read().split('\n')
        moved = []
        for name in names:
            block = take_block(lines, name)
            if block:
                moved.append('\n'.join(block))
        if moved and not DRY:
            open(path, 'w', encoding='utf-8').write('\n'.join(lines))
            road_text = road_text.rstrip('\n') + '\n\n' + '\n\n'.join(moved) + '\n'
            print('road tests moved from', os.path.relpath(path, ROOT))
    if not DRY:
        open(cm_roads, 'w', encoding='utf-8').write(road_text)


do_moves()
move_roads()
rewrite_includes(product_headers())
rewrite_paths()
