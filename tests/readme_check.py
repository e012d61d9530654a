# What README.md quotes is checked against the tree, each failure one line on standard output:
# - `make <target>` names a rule of the Makefile, `scripts/setup <list>` a list of scripts/setup;
# - a path into the tree (its first part a top-level entry) exists, a `build/` path is one the
#   Makefile names, and a link or picture target exists;
# - a per-user folder `~/<fallback>/...` uses a fallback of base/app_data.cpp (or is the examples
#   folder the program names), and the names of
#   per-user files and folders, and the TORLEN_* variables, are texts the program's source has;
# - **Menu > Item** names a menu of the menu bar and one of its items.
#
# usage: readme_check.py [SOURCE_DIR]
import os
import re
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                       os.path.join(os.path.dirname(__file__), '..'))
FILES_HEADING = '## Where it keeps its files'
# The examples folder lies in the home or Documents folder, with a blank in its name.
EXAMPLES_FOLDER = 'Torlen Examples'


def examples_folder(word, following):
    name = re.sub(r'["\'\\]', '', word[2:] + ' ' + following)
    return name in (EXAMPLES_FOLDER, 'Documents/' + EXAMPLES_FOLDER)


def read(*parts):
    with open(os.path.join(ROOT, *parts), encoding='utf-8') as f:
        return f.read()


def source_texts():
    texts = set()
    for folder, _, names in os.walk(os.path.join(ROOT, 'src')):
        for name in names:
            if name.endswith(('.cpp', '.h')):
                with open(os.path.join(folder, name), encoding='utf-8') as f:
                    texts.update(re.findall(r'"((?:[^"\\\n]|\\.)*)"', f.read()))
    return texts


def quoted(readme):
    """Backticked texts and the words of indented command lines, with the heading of each."""
    for chunk in re.split(r'\n(?=## )', readme):
        heading = chunk.splitlines()[0]
        prose = []
        for line in chunk.splitlines():
            if line.startswith('    ') and not line.lstrip().startswith(('-', '`')):
                command = line.split('#')[0].split()
                for i, word in enumerate(command):
                    yield heading, word, command[i + 1] if i + 1 < len(command) else ''
            else:
                prose.append(line)
        for text in re.findall(r'`([^`]+)`', re.sub(r'\n\s*', ' ', '\n'.join(prose))):
            words = text.split()
            for i, word in enumerate(words):
                yield heading, word, words[i + 1] if i == 0 and len(words) > 1 else ''


def check():
    readme = read('README.md')
    makefile = read('Makefile')
    targets = set(re.findall(r'^([\w-]+):', makefile, re.M))
    lists = set(re.findall(r'^\s+(\w+)\) ', read('scripts', 'setup'), re.M))
    fallbacks = set(re.findall(r'xdgFolder\("XDG_\w+", "([^"]+)"\)',
                               read('src', 'base', 'app_data.cpp')))
    top = set(os.listdir(ROOT)) - {'build', '.git'}
    texts = source_texts()
    faults = []

    def in_source(name):
        pieces = [p for p in re.split(r'<[^>]*>|[/*]', name) if p]
        return all(any(piece in text for text in texts) for piece in pieces)

    for section, word, following in quoted(readme):
        word = word.strip('.,;:()"')
        if word == 'make' and following and '=' not in following:
            if following not in targets:
                faults.append('make %s: no such rule in the Makefile' % following)
        elif word == 'scripts/setup' and following:
            if following not in lists:
                faults.append('scripts/setup %s: no such list' % following)
        elif word.startswith('build/'):
            if not re.search(re.escape(word) + r'(?![\w-])', makefile):
                faults.append('%s: the Makefile makes no such path' % word)
        elif word.split('/')[0] in top:
            if not os.path.exists(os.path.join(ROOT, word)):
                faults.append('%s: no such file or folder' % word)
        elif word.startswith('~/') and examples_folder(word, following):
            if not in_source(EXAMPLES_FOLDER):
                faults.append('%s: the program has no such folder' % EXAMPLES_FOLDER)
        elif word.startswith('~/'):
            fallback = next((f for f in fallbacks if word[2:].startswith(f + '/')), None)
            if fallback is None and word.replace('~', '$(HOME)', 1) not in makefile:
                faults.append('%s: not under a per-user folder of the program' % word)
            elif fallback and not in_source(word[len(fallback) + 3:].replace('Torlen', '', 1)):
                faults.append('%s: the program has no such name' % word)
        elif word.startswith('TORLEN_'):
            if not in_source(word.split('=')[0]):
                faults.append('%s: the program reads no such variable' % word)
        elif section == FILES_HEADING and not word.startswith(('$', '-')) and re.search(r'\w', word):
            if not in_source(word):
                faults.append('%s: the program has no such file name' % word)

    for target in re.findall(r'\]\(([^)#]+)\)', readme):
        if '://' not in target and not os.path.exists(os.path.join(ROOT, target)):
            faults.append('%s: the link leads nowhere' % target)

    menu_bar = read('src', 'app', 'window', 'menu_bar.cpp')
    menus = set(re.findall(r'beginMenu\(ui, "([^"]+)"', menu_bar))
    items = set(re.findall(r'"((?:[^"\\\n]|\\.)*)"', menu_bar))
    prose = re.sub(r'\n\s*', ' ', readme)
    for menu, item in re.findall(r'\*\*([^*>]+?)(?: > ([^*]+))?\*\*', prose):
        if item and menu in menus and item not in items:
            faults.append('%s > %s: the menu has no such item' % (menu, item))
        elif item and menu not in menus:
            faults.append('%s > %s: no such menu' % (menu, item))
    return faults


if __name__ == '__main__':
    faults = check()
    for fault in faults:
        print(fault)
    sys.exit(1 if faults else 0)
