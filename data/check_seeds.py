#!/usr/bin/env python3
"""Checks the text seeds of the default database.

Usage:
    check_seeds.py <seeds folder>              check the seeds, exit 1 on any fault
    check_seeds.py --self-test <seeds folder>  show that broken copies of the seeds are refused

Seed format: one UTF-8 file per table ("Cat.tsv", ...), TAB-separated, LF line ends.
Lines starting with "#" are comments; the first other line names the fields (any
subset of the table's fields, any order); every further line is one row with
exactly one cell per named field. Integers are decimal, dates yyyy-MM-dd, flags
"Y"/"N"; in memo cells a line break is written as backslash and n. "Date.txt"
holds the database stamp yyyymmdd on its one line.

Only the Python standard library is used.
"""

import datetime
import os
import re
import sys
import urllib.parse

# --------------------------------------------------------------------------
# Table definitions: field -> (kind, length). Kinds: int, str, memo, date,
# datetime, flag (one character "Y"/"N"), sta (status letter).

INT, STR, MEMO, DATE, DATETIME, FLAG, STA = "int", "str", "memo", "date", "datetime", "flag", "sta"

TABLES = {
    "Mch": {
        "MchInd": (INT, 0), "MchSta": (STA, 1), "MchNam": (STR, 100), "MchTyp": (STR, 1),
        "MchUrl": (MEMO, 0), "MchMul": (FLAG, 1), "MchSex": (STR, 1), "MchCom": (STR, 1),
        "MchMkc": (INT, 0), "MchMkw": (INT, 0), "MchMdc": (INT, 0), "MchMdw": (INT, 0),
        "MchSha": (FLAG, 1), "MchShi": (STR, 1), "MchTop": (FLAG, 1), "MchCtr": (INT, 0),
        "MchUsr": (FLAG, 1), "MchFfa": (FLAG, 1), "MchPct": (STR, 30), "MchPln": (STR, 30),
        "MchRem": (MEMO, 0), "MchQui": (FLAG, 1), "MchFnr": (INT, 0), "MchSub": (MEMO, 0),
        "MchFai": (MEMO, 0), "MchSuc": (MEMO, 0), "MchCre": (DATE, 0), "MchUpd": (DATE, 0),
        "MchLst": (INT, 0), "MchLed": (DATE, 0), "MchRep": (FLAG, 1), "MchKey": (FLAG, 1),
        "MchSel": (FLAG, 1), "MchHom": (STR, 100), "MchRea": (FLAG, 1), "MchOri": (STR, 1),
        "MchRco": (INT, 0), "MchFco": (INT, 0), "MchOfs": (FLAG, 1), "MchIdv": (MEMO, 0),
    },
    "Lpa": {
        "LpaInd": (INT, 0), "LpaSta": (STA, 1), "LpaMch": (INT, 0), "LpaPar": (STR, 40),
        "LpaCat": (INT, 0),
    },
    "Gpa": {
        "GpaInd": (INT, 0), "GpaSta": (STA, 1), "GpaPar": (STR, 40), "GpaCat": (INT, 0),
    },
    "Leq": {
        "LeqInd": (INT, 0), "LeqSta": (STA, 1), "LeqMch": (INT, 0), "LeqNam": (STR, 100),
        "LeqCat": (INT, 0), "LeqTyp": (STR, 1),
    },
    "Geq": {
        "GeqInd": (INT, 0), "GeqSta": (STA, 1), "GeqNam": (STR, 100), "GeqCat": (INT, 0),
        "GeqTyp": (STR, 1),
    },
    "Cat": {
        "CatInd": (INT, 0), "CatSta": (STA, 1), "CatTyp": (STR, 1), "CatLev": (INT, 0),
        "CatPar": (INT, 0), "CatVal": (INT, 0), "CatDom": (STR, 10),
    },
    "Ca2": {
        "Ca2Ind": (INT, 0), "Ca2Sta": (STA, 1), "Ca2Spr": (INT, 0), "Ca2Cat": (INT, 0),
        "Ca2Bez": (STR, 100),
    },
    "Spr": {
        "SprInd": (INT, 0), "SprNam": (STR, 15),
    },
    "Lng": {
        "LngInd": (INT, 0), "LngSta": (STA, 1), "LngFrm": (STR, 30), "LngObj": (STR, 30),
        "LngPro": (STR, 20), "LngSpr": (INT, 0), "LngTxt": (MEMO, 0),
    },
}

# The placeholder names; a name's position is its value kind (0 to 56).
PLACEHOLDER_KEYS = [
    "TITEL", "URL", "BASE", "VORN", "NAME", "FIRMA", "ANR", "MAIL", "STR", "PLZ",
    "ORT", "TEL", "FAX", "HANDY", "KEYW",
    "KEY1", "KEY2", "KEY3", "KEY4", "KEY5", "KEY6", "KEY7", "KEY8", "KEY9", "KEY10",
    "KEY11", "KEY12", "KEY13", "KEY14", "KEY15", "KEY16",
    "BEM", "BES", "REG", "LAND", "SPR", "DOM", "dom", "TYP", "KAT", "DET",
    "DAT", "MON", "MMM", "TAG", "TT", "JAHR", "JJJJ", "ZEIT",
    "USER", "PASS", "BENDEF", "SPAM", "TITEL", "VORNNAME", "PUSER", "PKEY",
]
VALUE_KINDS = len(PLACEHOLDER_KEYS)  # 57

CAT_TYPES = "KCLRTAV"
COUNTRY_FIRST, COUNTRY_LAST = 3100, 4098  # countries are told apart by this id range
LANGUAGE_FIRST, LANGUAGE_LAST = 5000, 5999  # the entry page accepts these as languages
DEFAULT_COUNTRY, DEFAULT_LANGUAGE = 4000, 5000
ADULT_FIRST, ADULT_LAST = 82, 92  # the adult categories (fixed set in the program)
PICKER_NAME_WIDTH = 30  # the country, language and region pickers show 30 characters
# The domain picker offers these endings without looking into the table; the
# entry page then stores the category whose ending it is.
PICKER_DOMAINS = ["de", "at", "ch", "uk", "fr", "us"]
# Endings the program never accepts as a language domain.
GENERIC_DOMAINS = ["com", "net", "org", "gov", "info", "biz", "museum", "name"]
# Section 8 of the value tree: the editor takes its third value as the
# option-button value and its fourth as the engine's user value.
USER_VALUE_SECTION = 7
OPTION_BUTTON_VALUE_KIND = 52  # SPAM
USER_VALUE_KIND = 51  # BENDEF

# Every engine address in the shipped database must be one of these real,
# public endpoints (each checked against its operator's documentation). An
# engine is added only together with its host here.
KNOWN_ENGINE_HOSTS = {
    "api.indexnow.org", "www.indexnow.org",
    "www.bing.com",
    "yandex.com",
    "search.seznam.cz",
    "searchadvisor.naver.com",
    "indexnow.yep.com", "yep.com",
}
LOCAL_HOSTS = {"localhost", "127.0.0.1", "::1", "0.0.0.0"}

MCH_TYPES = "SCLMD"
MCH_SEX = ["S", "N", "-"]
MCH_COM = ["C", "N", "-"]
MATCHER_LIMIT = 256  # the success-text matcher looks at no more characters

SEED_FILES = ["Spr", "Cat", "Ca2", "Mch", "Lpa", "Gpa", "Leq", "Geq", "Lng"]


class Table:
    def __init__(self, name, fields, rows, lines):
        self.name = name
        self.fields = fields  # list of names in file order
        self.rows = rows  # list of dicts field -> cell text
        self.lines = lines  # file line number of each row

    def get(self, row, field):
        return row.get(field, "")


class Checker:
    def __init__(self, texts):
        self.texts = texts  # file name -> bytes
        self.errors = []
        self.tables = {}

    def error(self, where, text):
        self.errors.append("%s: %s" % (where, text))

    # ------------------------------------------------------------------ files

    def read_table(self, name):
        fname = name + ".tsv"
        raw = self.texts.get(fname)
        if raw is None:
            self.error(fname, "file missing")
            return None
        try:
            text = raw.decode("utf-8")
        except UnicodeDecodeError as e:
            self.error(fname, "not UTF-8 (%s)" % e)
            return None
        if text.startswith("\ufeff"):
            self.error(fname, "starts with a byte-order mark")
            text = text[1:]
        if "\r" in text:
            self.error(fname, "holds a CR; lines end with LF only")
            text = text.replace("\r", "")
        if text and not text.endswith("\n"):
            self.error(fname, "last line does not end with LF")
        defs = TABLES[name]
        header = None
        rows, lines = [], []
        for number, line in enumerate(text.split("\n")[:-1] if text.endswith("\n") else text.split("\n"), 1):
            where = "%s:%d" % (fname, number)
            if line.startswith("#"):
                continue
            if line == "":
                self.error(where, "empty line")
                continue
            cells = line.split("\t")
            if header is None:
                header = cells
                seen = set()
                for f in header:
                    if f not in defs:
                        self.error(where, "unknown field %r of %s.dat" % (f, name))
                    if f in seen:
                        self.error(where, "field %r named twice" % f)
                    seen.add(f)
                id_field = list(defs)[0]
                if id_field not in header:
                    self.error(where, "the id field %s is missing" % id_field)
                continue
            if len(cells) != len(header):
                self.error(where, "%d cells for %d fields (a TAB inside a cell, or a missing cell)"
                           % (len(cells), len(header)))
                continue
            row = {}
            for f, cell in zip(header, cells):
                if f in defs:
                    self.check_cell(where, name, f, cell)
                    row[f] = cell
            rows.append(row)
            lines.append(where)
        if header is None:
            self.error(fname, "no header line")
            return None
        table = Table(name, header, rows, lines)
        self.check_ids(table)
        return table

    def check_cell(self, where, table, field, cell):
        kind, length = TABLES[table][field]
        if kind != MEMO and "\\n" in cell:
            self.error(where, "%s: a line break belongs only in a memo field" % field)
        if cell == "":
            if kind == FLAG:
                self.error(where, "%s: empty flag (write Y or N)" % field)
            return
        if kind == INT:
            if not re.fullmatch(r"-?[0-9]+", cell):
                self.error(where, "%s: %r is no decimal integer" % (field, cell))
            elif not -2**31 <= int(cell) < 2**31:
                self.error(where, "%s: %s does not fit 32 bits" % (field, cell))
            return
        if kind in (DATE, DATETIME):
            pattern = "%Y-%m-%d" if kind == DATE else "%Y-%m-%d %H:%M:%S"
            try:
                datetime.datetime.strptime(cell, pattern)
            except ValueError:
                self.error(where, "%s: %r is no date %s" % (field, cell, pattern))
            return
        if kind == FLAG and cell not in ("Y", "N"):
            self.error(where, "%s: flag %r is neither Y nor N" % (field, cell))
        if kind == STA:
            allowed = ("C", "L", "D") if field == "MchSta" else ("C",)
            if cell not in allowed:
                self.error(where, "%s: status letter %r" % (field, cell))
        text = cell.replace("\\n", "\r\n") if kind == MEMO else cell
        try:
            text.encode("cp1252")
        except UnicodeEncodeError:
            self.error(where, "%s: %r has characters outside code page 1252" % (field, cell))
        if kind in (STR, FLAG, STA) and length and len(cell) > length:
            self.error(where, "%s: %r is longer than %d characters" % (field, cell, length))

    def check_ids(self, table):
        id_field = list(TABLES[table.name])[0]
        seen = {}
        for row, where in zip(table.rows, table.lines):
            cell = row.get(id_field, "")
            if not re.fullmatch(r"-?[0-9]+", cell):
                self.error(where, "%s: the row has no id" % id_field)
                continue
            value = int(cell)
            if value < 1:
                self.error(where, "%s: id %d is below 1" % (id_field, value))
            if value in seen:
                self.error(where, "%s: duplicate id %d (also %s)" % (id_field, value, seen[value]))
            seen[value] = where

    @staticmethod
    def num(row, field, default=None):
        cell = row.get(field, "")
        if re.fullmatch(r"-?[0-9]+", cell):
            return int(cell)
        return default

    # ------------------------------------------------------------ the checks

    def run(self):
        for name in SEED_FILES:
            table = self.read_table(name)
            if table is not None:
                self.tables[name] = table
        self.check_date()
        if len(self.tables) != len(SEED_FILES):
            return self.errors
        self.check_spr()
        self.check_cat()
        self.check_ca2()
        self.check_mch()
        self.check_links()
        self.check_equivalents()
        self.check_lng()
        return self.errors

    def check_lng(self):
        # One text per lookup key, in a language the program knows.
        lng = self.tables["Lng"]
        languages = {r.get("SprInd") for r in self.tables["Spr"].rows}
        keys = {}
        for row, where in zip(lng.rows, lng.lines):
            if row.get("LngSpr") not in languages:
                self.error(where, "LngSpr %s names no language of Spr.tsv" % row.get("LngSpr"))
            key = tuple(row.get(f, "") for f in ("LngSpr", "LngFrm", "LngObj", "LngPro"))
            if not all(key):
                self.error(where, "LngSpr, LngFrm, LngObj and LngPro must all be given")
            if key in keys:
                self.error(where, "the key %s/%s/%s/%s was given at %s already" % (key + (keys[key],)))
            keys[key] = where

    def check_date(self):
        raw = self.texts.get("Date.txt")
        if raw is None:
            self.error("Date.txt", "file missing")
            return
        try:
            text = raw.decode("ascii")
        except UnicodeDecodeError:
            self.error("Date.txt", "not plain ASCII")
            return
        if not re.fullmatch(r"[0-9]{8}\n", text):
            self.error("Date.txt", "must be one line yyyymmdd ending in LF, found %r" % text)
            return
        try:
            datetime.datetime.strptime(text.strip(), "%Y%m%d")
        except ValueError:
            self.error("Date.txt", "%r is no date" % text.strip())

    def check_spr(self):
        spr = self.tables["Spr"]
        self.languages = []
        names = set()
        for row, where in zip(spr.rows, spr.lines):
            ind = self.num(row, "SprInd")
            if ind is not None:
                self.languages.append(ind)
            name = row.get("SprNam", "").strip()
            if not name:
                self.error(where, "SprNam is empty")
            elif name.lower() in names:
                self.error(where, "language name %r twice" % name)
            names.add(name.lower())
        if 1 not in self.languages:
            self.error("Spr.tsv", "the default language SprInd 1 is missing")

    def check_cat(self):
        cat = self.tables["Cat"]
        self.cats = {}
        for row, where in zip(cat.rows, cat.lines):
            ind = self.num(row, "CatInd")
            if ind is not None and ind not in self.cats:
                self.cats[ind] = (row, where)
        cats = self.cats
        children = {}
        for ind, (row, where) in cats.items():
            typ = row.get("CatTyp", "")
            lev = self.num(row, "CatLev")
            par = self.num(row, "CatPar")
            val = self.num(row, "CatVal")
            dom = row.get("CatDom", "")
            if typ == "" or typ not in CAT_TYPES:
                self.error(where, "CatTyp %r is none of %s" % (typ, ", ".join(CAT_TYPES)))
            if lev is None or lev < 0:
                self.error(where, "CatLev must be 0 or more")
                continue
            if par is None:
                self.error(where, "CatPar is missing")
                continue
            if lev == 0:
                if par != -1:
                    self.error(where, "a row at level 0 has the parent -1, not %d" % par)
            else:
                parent = cats.get(par)
                if parent is None:
                    self.error(where, "parent %d does not exist" % par)
                else:
                    prow, _ = parent
                    if self.num(prow, "CatLev") != lev - 1:
                        self.error(where, "parent %d is not one level up" % par)
                    if prow.get("CatTyp") != typ:
                        self.error(where, "parent %d has the type %r, not %r (the tree of a type "
                                   "would drop this row)" % (par, prow.get("CatTyp"), typ))
                children.setdefault(par, []).append(ind)
            in_country_range = COUNTRY_FIRST <= ind <= COUNTRY_LAST
            if typ == "C" and not in_country_range:
                self.error(where, "country %d lies outside %d..%d" % (ind, COUNTRY_FIRST, COUNTRY_LAST))
            if typ != "C" and in_country_range:
                self.error(where, "id %d lies in the country range but has the type %r" % (ind, typ))
            if typ == "L" and not LANGUAGE_FIRST <= ind <= LANGUAGE_LAST:
                self.error(where, "language %d lies outside %d..%d" % (ind, LANGUAGE_FIRST, LANGUAGE_LAST))
            if typ in "CLRTA" and typ and lev != 0:
                self.error(where, "rows of type %s belong at level 0" % typ)
            if typ == "K" and lev > 1:
                self.error(where, "the category picker shows two levels; level %d is unreachable" % lev)
            if dom:
                if typ != "C":
                    self.error(where, "only countries carry a domain ending")
                if not re.fullmatch(r"[a-z]{2,10}", dom):
                    self.error(where, "domain ending %r is not lower-case letters" % dom)
                if dom in GENERIC_DOMAINS:
                    self.error(where, "generic ending %r is never a language domain" % dom)
            if typ == "V":
                if lev == 0 and val != -1:
                    self.error(where, "a value section has CatVal -1 (no value kind), not %r" % val)
                if lev == 1 and (val is None or not 0 <= val < VALUE_KINDS):
                    self.error(where, "value kind %r lies outside 0..%d" % (val, VALUE_KINDS - 1))
                if lev > 1:
                    self.error(where, "the value list has sections and values only (level %d)" % lev)
        self.children = children

        # Domain endings: unique, the picker's fixed codes present, 4000 is "de".
        doms = {}
        for ind, (row, where) in cats.items():
            dom = row.get("CatDom", "")
            if dom:
                if dom in doms:
                    self.error(where, "domain ending %r also at %d" % (dom, doms[dom]))
                doms[dom] = ind
        for dom in PICKER_DOMAINS:
            if dom not in doms:
                self.error("Cat.tsv", "no country has the domain ending %r of the domain picker" % dom)
        default_country = cats.get(DEFAULT_COUNTRY)
        if default_country is None or default_country[0].get("CatTyp") != "C":
            self.error("Cat.tsv", "the default country %d is missing" % DEFAULT_COUNTRY)
        elif default_country[0].get("CatDom") != "de":
            self.error(default_country[1], "the default country %d must carry the ending 'de'"
                       % DEFAULT_COUNTRY)
        default_language = cats.get(DEFAULT_LANGUAGE)
        if default_language is None or default_language[0].get("CatTyp") != "L":
            self.error("Cat.tsv", "the default language %d is missing" % DEFAULT_LANGUAGE)

        # Adult categories: exactly the ids 82..92, all categories, closed under the tree.
        for ind in range(ADULT_FIRST, ADULT_LAST + 1):
            entry = cats.get(ind)
            if entry is None:
                self.error("Cat.tsv", "adult category %d is missing" % ind)
                continue
            row, where = entry
            if row.get("CatTyp") != "K":
                self.error(where, "id %d is an adult category and must have the type 'K'" % ind)
            par = self.num(row, "CatPar")
            if par not in (-1, None) and not ADULT_FIRST <= par <= ADULT_LAST:
                self.error(where, "adult category %d sits under the non-adult category %d" % (ind, par))
        for ind in range(ADULT_FIRST, ADULT_LAST + 1):
            for child in children.get(ind, []):
                if not ADULT_FIRST <= child <= ADULT_LAST:
                    self.error(cats[child][1], "category %d under the adult category %d is not adult "
                               "(ids %d..%d)" % (child, ind, ADULT_FIRST, ADULT_LAST))

        # Every main category offers details.
        for ind, (row, where) in cats.items():
            if row.get("CatTyp") == "K" and self.num(row, "CatLev") == 0 and not children.get(ind):
                self.error(where, "main category %d has no subcategories" % ind)

        # Salutations and site types: one row per project value.
        for typ, wanted, what in (("A", [1, 2, 3], "PrjAdr"), ("T", [0, 1], "PrjTyp")):
            vals = sorted(self.num(row, "CatVal", -99) for row, _ in cats.values() if row.get("CatTyp") == typ)
            if vals != wanted:
                self.error("Cat.tsv", "rows of type %s must have CatVal %s (the values of %s), found %s"
                           % (typ, wanted, what, vals))

        # Value tree: every kind once; the editor's fixed positions.
        kinds = {}
        sections = sorted(i for i, (r, _) in cats.items() if r.get("CatTyp") == "V" and self.num(r, "CatLev") == 0)
        for sec in sections:
            for ind in sorted(children.get(sec, [])):
                kind = self.num(cats[ind][0], "CatVal")
                kinds.setdefault(kind, []).append(ind)
        for kind in range(VALUE_KINDS):
            where = kinds.get(kind, [])
            if len(where) != 1:
                self.error("Cat.tsv", "value kind %d (%s) is in the value tree %d times, not once: %s"
                           % (kind, PLACEHOLDER_KEYS[kind], len(where), where))
        if len(sections) <= USER_VALUE_SECTION:
            self.error("Cat.tsv", "the value tree needs at least %d sections" % (USER_VALUE_SECTION + 1))
        else:
            items = sorted(children.get(sections[USER_VALUE_SECTION], []))
            got = [self.num(cats[i][0], "CatVal") for i in items[2:4]]
            if got != [OPTION_BUTTON_VALUE_KIND, USER_VALUE_KIND]:
                self.error(cats[sections[USER_VALUE_SECTION]][1],
                           "section %d must hold the option-button value (kind %d) third and the user "
                           "value (kind %d) fourth, found %s" % (USER_VALUE_SECTION + 1,
                                                                  OPTION_BUTTON_VALUE_KIND, USER_VALUE_KIND, got))

    def check_ca2(self):
        ca2 = self.tables["Ca2"]
        cats = self.cats
        names = {}  # (spr, cat) -> name
        for row, where in zip(ca2.rows, ca2.lines):
            spr = self.num(row, "Ca2Spr")
            cat = self.num(row, "Ca2Cat")
            name = row.get("Ca2Bez", "")
            if spr not in self.languages:
                self.error(where, "Ca2Spr %r is no language of Spr.tsv" % spr)
                continue
            if cat not in cats:
                self.error(where, "Ca2Cat %r is no row of Cat.tsv" % cat)
                continue
            if (spr, cat) in names:
                self.error(where, "a second name of %d in language %d" % (cat, spr))
                continue
            if not name.strip():
                self.error(where, "empty name")
            elif name != name.strip() or "  " in name:
                self.error(where, "name %r has stray blanks" % name)
            typ = cats[cat][0].get("CatTyp")
            if typ in ("C", "L", "R") and len(name) > PICKER_NAME_WIDTH:
                self.error(where, "name %r is longer than the %d characters the picker shows"
                           % (name, PICKER_NAME_WIDTH))
            names[(spr, cat)] = name
        for cat, (row, where) in sorted(cats.items()):
            for spr in self.languages:
                if (spr, cat) not in names:
                    self.error(where, "category %d has no name in language %d" % (cat, spr))

        # Names are looked up without regard to case: among siblings of a
        # category, and across the whole table for countries, languages and
        # regions (imports and region mappings find them by name).
        for spr in self.languages:
            by_name = {}
            for (s, cat), name in names.items():
                if s == spr:
                    by_name.setdefault(name.lower(), []).append(cat)
            for cat, (row, where) in sorted(cats.items()):
                if row.get("CatTyp") in ("C", "L", "R") and (spr, cat) in names:
                    same = by_name[names[(spr, cat)].lower()]
                    if len(same) > 1:
                        self.error(where, "name %r (language %d) is shared by the rows %s"
                                   % (names[(spr, cat)], spr, sorted(same)))
            siblings = {}
            for cat, (row, where) in cats.items():
                if (spr, cat) in names:
                    key = (row.get("CatTyp"), self.num(row, "CatLev"), self.num(row, "CatPar"),
                           names[(spr, cat)].lower())
                    siblings.setdefault(key, []).append(cat)
            for key, ids in siblings.items():
                if len(ids) > 1:
                    self.error("Ca2.tsv", "sibling rows %s share the name %r in language %d"
                               % (sorted(ids), key[3], spr))

    def check_address(self, where, field, url, allow_placeholders=False):
        if not url.startswith("https://"):
            self.error(where, "%s: %r is not an https address" % (field, url))
            return
        host = (urllib.parse.urlsplit(url).hostname or "").lower()
        if host in LOCAL_HOSTS or host.startswith("127."):
            self.error(where, "%s: %r is a local test address" % (field, url))
        elif host not in KNOWN_ENGINE_HOSTS:
            self.error(where, "%s: host %r is not a known public endpoint" % (field, host))
        if not allow_placeholders and "!" in url:
            self.error(where, "%s: %r holds a placeholder" % (field, url))

    def check_mch(self):
        mch = self.tables["Mch"]
        self.engines = set()
        names = {}
        for row, where in zip(mch.rows, mch.lines):
            ind = self.num(row, "MchInd")
            self.engines.add(ind)
            name = row.get("MchNam", "")
            if not name.strip() or name != name.strip():
                self.error(where, "MchNam %r is empty or has stray blanks" % name)
            if "?" in name:
                self.error(where, "MchNam %r holds a '?' (the editor drops it on saving)" % name)
            if name.lower() in names:
                self.error(where, "engine name %r also at %s" % (name, names[name.lower()]))
            names[name.lower()] = where
            if row.get("MchTyp", "") not in MCH_TYPES or not row.get("MchTyp"):
                self.error(where, "MchTyp %r is none of %s" % (row.get("MchTyp"), MCH_TYPES))
            if row.get("MchSex", "") not in MCH_SEX:
                self.error(where, "MchSex %r is none of %s" % (row.get("MchSex"), MCH_SEX))
            if row.get("MchCom", "") not in MCH_COM:
                self.error(where, "MchCom %r is none of %s" % (row.get("MchCom"), MCH_COM))
            if row.get("MchOri", "") not in ("", "U"):
                self.error(where, "MchOri %r" % row.get("MchOri"))
            for f in ("MchMkc", "MchMkw", "MchMdc", "MchMdw", "MchFnr", "MchFco", "MchRco"):
                if self.num(row, f, 0) < 0:
                    self.error(where, "%s is negative" % f)
            ctr = self.num(row, "MchCtr", 0)
            if ctr != 0 and (ctr not in self.cats or self.cats[ctr][0].get("CatTyp") != "C"):
                self.error(where, "MchCtr %d is no country" % ctr)
            pln = row.get("MchPln", "")
            if pln != pln.lower():
                self.error(where, "MchPln %r: write the endings in lower case" % pln)

            url, home, sub = row.get("MchUrl", ""), row.get("MchHom", ""), row.get("MchSub", "")
            if not url:
                self.error(where, "MchUrl is empty")
            else:
                self.check_address(where, "MchUrl", url)
            if home:
                self.check_address(where, "MchHom", home)
            if sub:
                self.check_submit_string(where, sub)
            for f in ("MchQui", "MchOfs"):
                if row.get(f) == "Y" and not sub:
                    self.error(where, "%s is Y but there is no stored submit string" % f)
            if len(row.get("MchSuc", "")) > MATCHER_LIMIT:
                self.error(where, "MchSuc is longer than the %d characters matched" % MATCHER_LIMIT)

    def check_submit_string(self, where, sub):
        if "!POST!" in sub.upper():
            address, _, data = sub.upper().partition("!POST!")
            address = sub[:len(address)]
            data = sub[len(address) + len("!POST!"):]
            if not data:
                self.error(where, "MchSub: a POST without a body")
        elif "?" in sub:
            address, _, data = sub.partition("?")
        else:
            self.error(where, "MchSub %r has no method marker ('?' or '!POST!')" % sub)
            return
        self.check_address(where, "MchSub", address)
        parts = data.split("!")
        if len(parts) % 2 == 0:
            self.error(where, "MchSub: an unpaired '!' in %r" % data)
        for name in parts[1::2]:
            if name not in PLACEHOLDER_KEYS:
                self.error(where, "MchSub: unknown placeholder !%s!" % name)
            if name == "PUSER":
                self.error(where, "MchSub: the code service is not part of the shipped engines")

    def check_links(self):
        for name, mch_field in (("Lpa", "LpaMch"), ("Gpa", None)):
            table = self.tables[name]
            seen = {}
            for row, where in zip(table.rows, table.lines):
                par = row.get(name + "Par", "")
                kind = self.num(row, name + "Cat")
                if not par.strip():
                    self.error(where, "%sPar is empty" % name)
                if kind is None or not 0 <= kind < VALUE_KINDS:
                    self.error(where, "%sCat %r is no value kind 0..%d" % (name, kind, VALUE_KINDS - 1))
                key = par.lower()
                if mch_field:
                    engine = self.num(row, mch_field)
                    if engine not in self.engines:
                        self.error(where, "%s %r is no engine" % (mch_field, engine))
                    key = (engine, key)
                if key in seen:
                    self.error(where, "field %r is linked twice (also %s)" % (par, seen[key]))
                seen[key] = where

    def check_equivalents(self):
        for name, mch_field in (("Leq", "LeqMch"), ("Geq", None)):
            table = self.tables[name]
            seen = {}
            for row, where in zip(table.rows, table.lines):
                nam = row.get(name + "Nam", "")
                cat = self.num(row, name + "Cat")
                typ = row.get(name + "Typ", "")
                if not nam.strip():
                    self.error(where, "%sNam is empty" % name)
                if typ not in ("K", "A", "C", "R", "L", "T") or not typ:
                    self.error(where, "%sTyp %r is no list type" % (name, typ))
                if cat not in self.cats:
                    self.error(where, "%sCat %r is no row of Cat.tsv" % (name, cat))
                else:
                    ctyp = self.cats[cat][0].get("CatTyp")
                    if typ and ctyp != typ:
                        self.error(where, "%sTyp %r but category %d has the type %r" % (name, typ, cat, ctyp))
                key = (nam.lower(), cat, typ)
                if mch_field:
                    engine = self.num(row, mch_field)
                    if engine not in self.engines:
                        self.error(where, "%s %r is no engine" % (mch_field, engine))
                    key = (engine,) + key
                if key in seen:
                    self.error(where, "the same equivalent twice (also %s)" % seen[key])
                seen[key] = where


def load(folder):
    texts = {}
    for name in [n + ".tsv" for n in SEED_FILES] + ["Date.txt"]:
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            with open(path, "rb") as f:
                texts[name] = f.read()
    return texts


def check(texts):
    return Checker(texts).run()


# ---------------------------------------------------------------- self-test

def _replace_line(texts, fname, start, new_line):
    """Replaces the first line of fname that starts with start."""
    lines = texts[fname].decode("utf-8").split("\n")
    for i, line in enumerate(lines):
        if line.startswith(start):
            if new_line is None:
                del lines[i]
            else:
                lines[i] = new_line
            texts[fname] = "\n".join(lines).encode("utf-8")
            return texts
    raise AssertionError("%s has no line starting with %r" % (fname, start))


def _append(texts, fname, line):
    texts[fname] = texts[fname] + (line + "\n").encode("utf-8")
    return texts


def _sub(texts, fname, old, new):
    text = texts[fname].decode("utf-8")
    assert old in text, "%r not in %s" % (old, fname)
    texts[fname] = text.replace(old, new, 1).encode("utf-8")
    return texts


def _cat_line(texts, ind):
    for line in texts["Cat.tsv"].decode("utf-8").split("\n"):
        if line.split("\t")[0] == str(ind):
            return line
    raise AssertionError("no Cat row %d" % ind)


SELF_TESTS = [
    # (what is broken, mutation, a word the error must contain)
    ("duplicate category id", lambda t: _append(t, "Cat.tsv", _cat_line(t, 101)), "duplicate id"),
    ("a category without its English name", lambda t: _replace_line(t, "Ca2.tsv", "1012\t", None),
     "no name in language 2"),
    ("parent that does not exist", lambda t: _append(t, "Cat.tsv", "2999\tK\t1\t2998\t0\t"),
     "parent 2998 does not exist"),
    ("parent not one level up", lambda t: _append(t, "Cat.tsv", "2999\tK\t1\t101\t0\t"),
     "not one level up"),
    ("TAB inside a cell", lambda t: _sub(t, "Ca2.tsv", "\tHardware\n", "\tHard\tware\n"), "cells for"),
    ("unknown field", lambda t: _sub(t, "Gpa.tsv", "GpaInd\tGpaPar", "GpaInd\tGpaParam"),
     "unknown field"),
    ("invented engine host", lambda t: _sub(t, "Mch.tsv", "https://www.bing.com/indexnow\t",
                                            "https://www.bing-submit.example/indexnow\t"),
     "not a known public endpoint"),
    ("plain http engine address", lambda t: _sub(t, "Mch.tsv", "\thttps://www.bing.com/indexnow\t",
                                                 "\thttp://www.bing.com/indexnow\t"),
     "not an https address"),
    ("test engine on 127.0.0.1", lambda t: _sub(t, "Mch.tsv", "\thttps://www.bing.com/indexnow\t",
                                                "\thttps://127.0.0.1:8080/indexnow\t"),
     "local test address"),
    ("unknown placeholder", lambda t: _sub(t, "Mch.tsv", "!BENDEF!", "!BENDEFF!"), "unknown placeholder"),
    ("value kind twice", lambda t: _append(t, "Cat.tsv", "8799\tV\t1\t8700\t51\t"), "times, not once"),
    ("user value not fourth in section 8",
     lambda t: _sub(_sub(t, "Cat.tsv", "8703\tV\t1\t8700\t52", "8703\tV\t1\t8700\t51"),
                    "Cat.tsv", "8704\tV\t1\t8700\t51", "8704\tV\t1\t8700\t52"),
     "user value"),
    ("adult id missing", lambda t: _replace_line(t, "Cat.tsv", "85\t", None), "adult category 85 is missing"),
    ("adult id of another type", lambda t: _sub(t, "Cat.tsv", "\n86\tK\t", "\n86\tC\t"), "must have the type 'K'"),
    ("country outside the range", lambda t: _sub(t, "Cat.tsv", "\n4001\tC\t", "\n5999\tC\t"),
     "outside 3100..4098"),
    ("default country missing", lambda t: _sub(t, "Cat.tsv", "\n4000\tC\t", "\n4099\tC\t"),
     "default country 4000"),
    ("name too long for a field", lambda t: _sub(t, "Spr.tsv", "English", "English and more languages"),
     "longer than 15"),
    ("country name too long for the picker",
     lambda t: _sub(t, "Ca2.tsv", "\tAustria\n", "\tRepublic of Austria in Central Europe\n"),
     "longer than the 30"),
    ("CR LF line ends", lambda t: t.__setitem__("Gpa.tsv", t["Gpa.tsv"].replace(b"\n", b"\r\n")) or t,
     "holds a CR"),
    ("two regions with one name", lambda t: _sub(t, "Ca2.tsv", "\tBavaria\n", "\tBerlin\n"), "is shared by"),
    ("sibling categories with one name", lambda t: _sub(t, "Ca2.tsv", "\tSoftware\n", "\tHardware\n"),
     "sibling rows"),
    ("field link to an unknown kind", lambda t: _append(t, "Gpa.tsv", "999\turl_extra\t57"), "no value kind"),
    ("field link twice", lambda t: _append(t, "Gpa.tsv", "999\tURL\t1"), "linked twice"),
    ("picker domain missing", lambda t: _sub(t, "Cat.tsv", "\tuk\n", "\tgb\n"), "'uk'"),
    ("bad stamp", lambda t: t.__setitem__("Date.txt", b"2026-12-01\n") or t, "yyyymmdd"),
    ("flag not Y/N", lambda t: _sub(t, "Mch.tsv", "\tY\tY\t\t\tY\t", "\tY\tJ\t\t\tY\t"), "neither Y nor N"),
    ("direct sending without a submit string",
     lambda t: _sub(t, "Mch.tsv", "https://api.indexnow.org/indexnow?url=!URL!&key=!BENDEF!", ""),
     "no stored submit string"),
]


def self_test(folder):
    base = load(folder)
    errors = check(base)
    if errors:
        print("self-test: the seeds themselves do not pass:")
        for e in errors:
            print("  " + e)
        return 1
    failed = 0
    for what, mutate, expected in SELF_TESTS:
        texts = dict(base)
        try:
            texts = mutate(texts)
        except AssertionError as e:
            print("FAIL %s: the mutation does not apply (%s)" % (what, e))
            failed += 1
            continue
        found = check(texts)
        if not any(expected in e for e in found):
            print("FAIL %s: expected an error with %r, got %s" % (what, expected, found or "none"))
            failed += 1
        else:
            print("ok   %s" % what)
    print("%d of %d self-tests passed" % (len(SELF_TESTS) - failed, len(SELF_TESTS)))
    return 1 if failed else 0


def main(argv):
    if len(argv) == 3 and argv[1] == "--self-test":
        return self_test(argv[2])
    if len(argv) != 2:
        print(__doc__)
        return 2
    folder = argv[1]
    errors = check(load(folder))
    if errors:
        for e in errors:
            print(e)
        print("%d fault(s) in the seeds of %s" % (len(errors), folder))
        return 1
    print("seeds of %s are sound" % folder)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
