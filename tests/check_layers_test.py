# scripts/check_layers passes on the tree, and in a small tree of its own it passes on includes
# downwards and fails with one line per include of a library beside or above, and on a file no
# library of the table holds.
#
# usage: check_layers_test.py [SOURCE_DIR]
import os
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                       os.path.join(os.path.dirname(__file__), '..'))
SCRIPT = os.path.join(ROOT, 'scripts', 'check_layers')
TABLE = '''# Working on it

### The layers

| layer | library | sources under `src/` |
|---|---|---|
| 0 | `base` | `base/` |
| 1 | `geometry` | `geometry/` |
| 1 | `imaging` | `imaging/` |
| 2 | `shape_record` | `shapes/shape` |
| 3 | `shapes` | `shapes/` |

### Next
'''
failures = []


def check(name, ok):
    if not ok:
        failures.append(name)
        print('FAILED: ' + name)


def run(root):
    done = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
    return done.returncode, done.stdout.splitlines()


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, 'w', encoding='utf-8') as f:
        f.write(text)


code, lines = run(ROOT)
check('the tree keeps to its layers: ' + ' | '.join(lines), code == 0)

with tempfile.TemporaryDirectory() as root:
    write(root, 'CONTRIBUTING.md', TABLE)
    write(root, 'src/base/errors.h', '#pragma once\n')
    write(root, 'src/geometry/vec.h', '#pragma once\n#include "base/errors.h"\n')
    write(root, 'src/geometry/vec.cpp', '#include "geometry/vec.h"\n#include <vector>\n')
    write(root, 'src/shapes/shape.h', '#pragma once\n#include "geometry/vec.h"\n')
    write(root, 'src/shapes/draw.cpp',
          '#include "shapes/shape.h"\n#include "imaging/image.h"\n#include "gen/made.inc"\n')
    write(root, 'src/imaging/image.h', '#pragma once\n#include "base/errors.h"\n')
    code, lines = run(root)
    check('includes downwards pass: ' + ' | '.join(lines), code == 0 and len(lines) == 1)

    # A library's own folder below another's: the record's header is not the folder's.
    write(root, 'src/base/bad.cpp', '#include "base/errors.h"\n\n  #  include "geometry/vec.h"\n')
    write(root, 'src/geometry/beside.cpp', '#include "imaging/image.h"\n')
    write(root, 'src/shapes/shape.cpp', '#include "shapes/shape.h"\n#include "shapes/draw.h"\n')
    write(root, 'src/shapes/draw.h', '#pragma once\n')
    code, lines = run(root)
    check('planted includes fail', code == 1)
    expected = [
        'src/base/bad.cpp:3: includes geometry/vec.h: base (layer 0) may not include geometry '
        '(layer 1, above it)',
        'src/geometry/beside.cpp:1: includes imaging/image.h: geometry (layer 1) may not include '
        'imaging (layer 1, beside it)',
        'src/shapes/shape.cpp:2: includes shapes/draw.h: shape_record (layer 2) may not include '
        'shapes (layer 3, above it)',
    ]
    for line in expected:
        check('reported: ' + line, line in lines)
    check('one line per include and a count: ' + ' | '.join(lines), len(lines) == 4)

    write(root, 'src/newlib/thing.cpp', '#include "base/errors.h"\n')
    code, lines = run(root)
    check('a file of no library fails',
          code == 1 and 'src/newlib/thing.cpp: belongs to no library of the layer table in '
          'CONTRIBUTING.md' in lines)

sys.exit(1 if failures else 0)
