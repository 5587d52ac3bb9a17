#!/usr/bin/env python3
"""Writes the seventeen factory preset documents into Resources/Presets.

The documents are laid out exactly as JUCE's XmlElement writes a preset file with its default
text format: the UTF-8 declaration and an empty line, CR LF line ends, children indented by two
spaces, and an element's attributes continued on a new line (aligned under the first one) once
the attributes written on the current line exceed 60 characters. Numbers are written the way
juce::var writes a double ("-55.0", "22.5").

Run it from anywhere; it rewrites every document. The plug-in embeds the results.
"""

import math
import pathlib

OUT_DIR = pathlib.Path(__file__).resolve().parent.parent / "Resources" / "Presets"

ROOT_TAG = "DIREVEZUZU2v_PRESET"
LINE_WRAP = 60
NEWLINE = "\r\n"

# The order in which the documents list their parameters.
PARAM_ORDER = [
    "Tolvarine Bass", "Density", "Detail", "Drive", "Freeze Gate Threshold", "Gate to Zero",
    "Highs", "Lows", "LUFS Drive", "AES Loudness Mode", "60 second Window", "LUFS Target",
    "Master Out", "True Peak dBFS", "CODEC", "Mono Bass",
]

# Per preset family: Tolvarine Bass, Density, Detail, Drive, Freeze Gate Threshold, Gate to Zero,
# Highs, Lows, LUFS Drive, 60 second Window. The loudness target comes from the preset's name.
FAMILIES = {
    "QZ_Smooth":        (1, 20, 50, 22.5, -53, 0,  0.0, 0.0,  0, 1),
    "Heavy":            (0, 77, 40, 25.0, -55, 1,  0.5, 2.0,  0, 0),
    "Hi_Energy":        (1, 80, 76, 25.0, -55, 1, -0.5, 2.0,  0, 1),
    "Light":            (0, 18,  8, 21.5, -60, 1, -1.0, 0.0, -1, 0),
    "Low":              (0, 30, 33, 25.0, -55, 1,  0.0, 0.0, -5, 0),
    "Medium":           (0, 50, 10, 20.0, -55, 1, -1.0, 0.5,  0, 0),
    "TalkShow_Hot":     (0, 80, 38, 27.0, -53, 1,  0.0, 0.5,  0, 0),
    "TalkShow_Natural": (0, 41, 51, 21.0, -53, 1, -1.5, 0.0,  0, 1),
}
DEFAULT_FAMILY = (0, 50, 33, 25.0, -55, 1, 0.0, 0.0, 0, 0)

# Values every factory preset shares.
COMMON = {"AES Loudness Mode": 0, "Master Out": 0, "True Peak dBFS": -1, "CODEC": 0, "Mono Bass": 0}


def juce_number(value):
    """A double as juce::var writes it, for the plain values these documents hold."""
    value = float(value)
    if not math.isfinite(value):
        raise ValueError(value)
    if value == int(value):
        return "%.1f" % value
    text = repr(value)
    if "e" in text:
        raise ValueError("no exponent form expected here: %r" % value)
    return text


# Characters XmlElement writes as they are inside an attribute; everything else is escaped.
LEGAL = set("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,;:-()_+=?!$#@[]/|*%~{}'\\")


def escape_attribute(text):
    out = []
    for ch in text:
        if ch in LEGAL:
            out.append(ch)
        elif ch == "&":
            out.append("&amp;")
        elif ch == '"':
            out.append("&quot;")
        elif ch == ">":
            out.append("&gt;")
        elif ch == "<":
            out.append("&lt;")
        else:
            out.append("&#%d;" % ord(ch))
    return "".join(out)


def write_element(tag, attributes, children, indent):
    """One element and its children, as XmlElement::writeElementAsText lays them out."""
    out = [" " * indent, "<", tag]
    attribute_indent = indent + len(tag) + 1
    line_length = 0
    for name, value in attributes:
        if line_length > LINE_WRAP:
            out.append(NEWLINE)
            out.append(" " * attribute_indent)
            line_length = 0
        piece = ' %s="%s"' % (name, escape_attribute(value))
        out.append(piece)
        line_length += len(piece.encode("utf-8"))
    if children:
        out.append(">")
        for child_tag, child_attributes in children:
            out.append(NEWLINE)
            out.append(write_element(child_tag, child_attributes, [], indent + 2))
        out.append(NEWLINE)
        out.append(" " * indent)
        out.append("</%s>" % tag)
    else:
        out.append("/>")
    return "".join(out)


def document(name, family, target):
    bass, density, detail, drive, freeze, gate, highs, lows, lufs_drive, window = family
    values = {
        "Tolvarine Bass": bass, "Density": density, "Detail": detail, "Drive": drive,
        "Freeze Gate Threshold": freeze, "Gate to Zero": gate, "Highs": highs, "Lows": lows,
        "LUFS Drive": lufs_drive, "60 second Window": window, "LUFS Target": target,
    }
    values.update(COMMON)
    assert sorted(values) == sorted(PARAM_ORDER)

    attributes = [
        ("version", "0.5.39"),
        ("currentPreset", name),
        ("currentPresetDirectory", ""),
        ("isDefaultPreset", "1"),
        ("sizeRatio", "1.0"),
        ("selectedTab", "0"),
        ("bypassToggle", "0"),
        ("levelsToggleA", "0"),
        ("levelsToggleB", "1"),
    ]
    children = [("PARAM", [("id", pid), ("value", juce_number(values[pid]))]) for pid in PARAM_ORDER]

    text = '<?xml version="1.0" encoding="UTF-8"?>' + NEWLINE + NEWLINE
    text += write_element(ROOT_TAG, attributes, children, 0) + NEWLINE
    return text.encode("utf-8")


def main():
    presets = {"default_-16LUFS": (DEFAULT_FAMILY, -16)}
    for family, values in FAMILIES.items():
        for target in (-10, -16):
            presets["%s_%dLUFS" % (family, target)] = (values, target)

    OUT_DIR.mkdir(parents=True, exist_ok=True)
    for name, (values, target) in presets.items():
        path = OUT_DIR / (name + ".tprst")
        path.write_bytes(document(name, values, target))
        print("%s (%d bytes)" % (path.name, path.stat().st_size))


if __name__ == "__main__":
    main()
