#!/usr/bin/env python3
"""Checks the rule of the arrows between the rooms of src/.

Every quoted include of a source file must name a header of its own room or
of a room below it (the table ROOMS); the run's logic and the rooms below it
include no Qt Widgets and no browser engine, and are compiled without them
(read from the build's compile_commands.json when one is given).

Usage: check_layout.py <source dir> [<build dir>]
"""
import json
import os
import re
import sys

# Each room and the rooms it may include from. Pages never include each
# other; only the page host reaches the pages.
ROOMS = {
    'platform': set(),
    'data': {'platform'},
    'run': {'data', 'platform'},
    'browser': {'data', 'platform'},
    'update': {'data', 'platform'},
    'pages/entry': {'run', 'data', 'platform'},
    'pages/engines': {'data', 'platform'},
    'pages/start': {'run', 'data', 'platform'},
    'pages/reports': {'browser', 'run', 'data', 'platform'},
    'pages/editor': {'browser', 'run', 'data', 'platform'},
    'shell': {'data', 'platform'},
    'shell/host': {'shell', 'pages/entry', 'pages/engines', 'pages/start', 'pages/reports', 'pages/editor',
                   'update', 'browser', 'run', 'data', 'platform'},
    'updater': {'platform'},
    'wizard': {'run', 'data', 'platform'},
    'programs': {'shell/host', 'shell', 'updater', 'wizard', 'platform'},
}
# Rooms that must build without widgets and without the browser engine.
WINDOWLESS = {'run'}
FORBIDDEN_QT = re.compile(r'#\s*include\s*<(QtWidgets/|QtWebEngine|QWebEngine|QWidget|QDialog|QMainWindow|QApplication)')
QUOTED = re.compile(r'#\s*include\s*"([^"]+)"')


def room_of(rel):
    parts = rel.split('/')
    for n in (2, 1):
        key = '/'.join(parts[:n])
        if key in ROOMS and len(parts) > n:
            return key
    return None


def main():
    src = os.path.join(sys.argv[1], 'src')
    build = sys.argv[2] if len(sys.argv) > 2 else None
    headers = {}  # header name -> set of rooms that hold one
    files = []
    for root, _, names in os.walk(src):
        for name in names:
            if not name.endswith(('.h', '.cpp')):
                continue
            rel = os.path.relpath(os.path.join(root, name), src)
            room = room_of(rel)
            if room is None:
                print(f'{rel}: not in a room of the table')
                continue
            files.append((rel, room))
            if name.endswith('.h'):
                headers.setdefault(name, set()).add(room)
    faults = []
    for rel, room in files:
        text = open(os.path.join(src, rel), encoding='utf-8').read()
        for inc in QUOTED.findall(text):
            name = os.path.basename(inc)
            if name.endswith('.moc') or name not in headers:
                continue
            holders = headers[name]
            if room in holders:
                continue
            allowed = holders & ROOMS[room]
            if not allowed:
                faults.append(f'{rel}: includes "{inc}" of {", ".join(sorted(holders))}, which {room} may not use')
        if room in WINDOWLESS:
            for m in FORBIDDEN_QT.finditer(text):
                faults.append(f'{rel}: includes <{m.group(1)}...>, which {room} must do without')
    if build:
        db = os.path.join(build, 'compile_commands.json')
        for entry in json.load(open(db)):
            rel = os.path.relpath(entry['file'], src)
            if rel.startswith('..') or room_of(rel) not in WINDOWLESS:
                continue
            command = entry.get('command') or ' '.join(entry.get('arguments', []))
            for module in ('QtWidgets', 'QtWebEngine'):
                if module in command:
                    faults.append(f'{rel}: compiled with {module}')
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
