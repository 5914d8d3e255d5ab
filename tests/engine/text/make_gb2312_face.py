#!/usr/bin/python3
# Writes a face whose only character map is GB2312 (platform 3, encoding 3), made from
# face 0 of a collection: a few glyphs, mapped by their GB2312 codes.
#   make_gb2312_face.py COLLECTION.ttc OUT.ttf TEXT
import sys

from fontTools import subset
from fontTools.ttLib import TTCollection
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable

source, out, text = sys.argv[1], sys.argv[2], sys.argv[3]
font = TTCollection(source).fonts[0]
unicode_map = font.getBestCmap()
glyphs = {ch: unicode_map[ord(ch)] for ch in text}

options = subset.Options()
options.notdef_outline = True
subsetter = subset.Subsetter(options)
subsetter.populate(glyphs=list(glyphs.values()))
subsetter.subset(font)

table = CmapSubtable.newSubtable(4)
table.platformID, table.platEncID, table.language = 3, 3, 0
table.cmap = {}
for ch, glyph in glyphs.items():
    code = ch.encode("gb2312")
    table.cmap[code[0] if len(code) == 1 else code[0] * 256 + code[1]] = glyph
font["cmap"].tables = [table]
# Without glyph names FreeType cannot make up a Unicode map from them.
font["post"].formatType = 3.0
font.save(out)
