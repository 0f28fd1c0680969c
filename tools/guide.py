#!/usr/bin/python3
"""Makes the copies of the Japanese guide from its one source, docs/guide-ja.md:
the Japanese part of README.md (between its two guide-ja marker lines);
docs/README-ja.txt, the text that the release zip ships (UTF-8 with a BOM and
CRLF line ends, so that Notepad shows it; lines wrapped for Notepad without
word wrap, never inside a 「…」 quote, so that a quoted message can be found);
and docs/README-ja.html, the same guide with its pictures, which the zip ships
beside it: one self-contained page (the pictures embedded as data: URLs, no
script, nothing fetched), made with the Markdown library (Debian's
python3-markdown, hence Debian's own /usr/bin/python3).

The source is plain Markdown: headings, paragraphs, "- " lists, "1. " lists,
tables, ``` blocks, **bold**, `code`, links to headings ([text](#anchor), the
anchor as GitHub makes it from the heading: see slug()). Lines between
<!-- only-md --> and <!-- /only-md --> (the pictures) are left out of the text
file. The HTML page's table of contents lists the sections (##), and also the
entries (###) of a section whose heading line is followed by the line
<!-- toc-entries -->; a link to no heading, or two headings of one anchor,
stop the making.

Usage: tools/guide.py            writes the three copies
       tools/guide.py --check    exits 1, showing the difference, when a copy
                                 is not what the source makes
       (either with --root DIR last: the tree at DIR instead of this one)
"""
import base64
import difflib
import html
import pathlib
import re
import sys
import unicodedata
import xml.etree.ElementTree as etree

try:
    import markdown
    import markdown.extensions.toc
    import markdown.treeprocessors
except ImportError:
    sys.exit("guide: no Markdown library for %s; run tools/setup.sh (python3-markdown) and use /usr/bin/python3"
             % sys.executable)

ROOT = pathlib.Path(__file__).resolve().parent.parent
if len(sys.argv) > 2 and sys.argv[-2] == "--root":  # a copy of the tree, for the checker's own test
    ROOT = pathlib.Path(sys.argv[-1]).resolve()
    del sys.argv[-2:]
SOURCE = ROOT / "docs" / "guide-ja.md"
README = ROOT / "README.md"
TEXT = ROOT / "docs" / "README-ja.txt"
HTML = ROOT / "docs" / "README-ja.html"
BEGIN = "<!-- guide-ja: made from docs/guide-ja.md by tools/guide.py; edit that file -->"
END = "<!-- /guide-ja -->"
WIDTH = 72  # columns; a full-width character takes two
TOC_ENTRIES = "<!-- toc-entries -->"
MARKERS = ("<!-- only-md -->", "<!-- /only-md -->", TOC_ENTRIES)
RULE = "=" * 64


def version():
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    return re.search(r"^project\(Virel VERSION ([0-9.]+)", text, re.M).group(1)


def markdown_lines():
    return SOURCE.read_text(encoding="utf-8").rstrip("\n").split("\n")


def slug(text, separator="-"):
    """The anchor GitHub gives a heading, so that the links work in the
    README as in the HTML page: lower case, every character but letters,
    marks, digits, "_", "-" and blanks left out, each blank made a "-"."""
    kept = "".join(c for c in text.lower()
                   if c in "_- " or unicodedata.category(c)[0] in "LM" or unicodedata.category(c) == "Nd")
    return kept.replace(" ", separator)


def headings(lines):
    """(level, text, anchor) of each heading, outside ``` blocks."""
    found = []
    fenced = False
    for line in lines:
        if line.startswith("```"):
            fenced = not fenced
            continue
        heading = None if fenced else re.match(r"(#+) (.*)", line)
        if heading:
            title = plain(heading.group(2))
            found.append((len(heading.group(1)), title, slug(title)))
    return found


def listed_sections(lines):
    """The anchors of the sections whose entries the contents list too."""
    marked = []
    for n, line in enumerate(lines):
        if line == TOC_ENTRIES:
            title = re.match(r"## (.*)", lines[n - 1] if n > 0 else "")
            if not title:
                sys.exit("guide: %s stands on line %d, not right after a ## heading" % (TOC_ENTRIES, n + 1))
            marked.append(slug(plain(title.group(1))))
    return marked


def check_anchors(lines):
    anchors = [anchor for _, _, anchor in headings(lines)]
    twice = sorted({anchor for anchor in anchors if anchors.count(anchor) > 1})
    if twice:
        sys.exit("guide: docs/guide-ja.md has two headings of the anchor #%s" % twice[0])
    fenced = False
    for line in lines:
        if line.startswith("```"):
            fenced = not fenced
        for target in [] if fenced else re.findall(r"\]\(#([^)]*)\)", line):
            if target not in anchors:
                sys.exit("guide: docs/guide-ja.md links to #%s, which is no heading's anchor" % target)


# ---- README.md ----

def readme_part(lines):
    """The guide as the README holds it: one heading level down, the
    pictures' paths from the repository's root."""
    out = []
    fenced = False
    for line in lines:
        if line.startswith("```"):
            fenced = not fenced
        elif not fenced and line.startswith("#"):
            line = "#" + line
        elif not fenced:
            line = re.sub(r"(!\[[^\]]*\]\()(?![a-z]+:|/)", r"\1docs/", line)
        out.append(line)
    return "\n".join(out)


def made_readme(lines):
    text = README.read_text(encoding="utf-8")
    start = text.find(BEGIN + "\n")
    end = text.find("\n" + END)
    if start < 0 or end < start:
        sys.exit("guide: README.md lacks the lines %s and %s" % (BEGIN, END))
    return text[:start + len(BEGIN) + 1] + readme_part(lines) + text[end:]


# ---- README-ja.txt ----

def width(text):
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in text)


CLOSING = set("、。，．）」』】：；！？ーぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ")
OPENING = set("（「『【")


def units(text):
    """Pieces that a line never breaks inside: a 「…」 quote, a run of
    characters other than blanks and wide ones, one wide character; closing
    punctuation sticks to what comes before it, opening to what follows. A
    blank is a piece of its own, where a line may end."""
    pieces = []
    i = 0
    while i < len(text):
        c = text[i]
        if c == " ":
            pieces.append(" ")
            i += 1
            continue
        if c == "「":
            depth, j = 0, i
            while j < len(text):
                if text[j] == "「":
                    depth += 1
                elif text[j] == "」":
                    depth -= 1
                    if depth == 0:
                        break
                j += 1
            piece = text[i:j + 1]
            i = j + 1
        elif unicodedata.east_asian_width(c) in "WF":
            piece = c
            i += 1
        else:
            j = i
            while j < len(text) and text[j] != " " and unicodedata.east_asian_width(text[j]) not in "WF":
                j += 1
            piece = text[i:j]
            i = j
        if pieces and pieces[-1] != " " and (piece[0] in CLOSING or pieces[-1][-1] in OPENING):
            pieces[-1] += piece
        else:
            pieces.append(piece)
    return pieces


def wrap(text, first, rest):
    """Lines of at most WIDTH columns (a piece wider than that stands alone)."""
    lines = []
    line = first
    empty = True
    for piece in units(text):
        if piece == " ":
            if not empty:
                line += " "
            continue
        if not empty and width(line.rstrip(" ") + piece) > WIDTH:
            lines.append(line.rstrip(" "))
            line, empty = rest, True
        line += piece
        empty = False
    lines.append(line.rstrip(" "))
    return lines


def plain(text):
    text = re.sub(r"\*\*(.+?)\*\*", r"\1", text)
    text = re.sub(r"`([^`]*)`", r"\1", text)
    return re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", text)


def table(rows):
    cells = [[plain(c.strip()) for c in row.strip().strip("|").split("|")] for row in rows
             if not re.fullmatch(r"\|[-|: ]+\|", row.strip())]
    widths = [max(width(row[k]) for row in cells) for k in range(len(cells[0]))]
    out = []
    for row in cells:
        padded = [cell + " " * (widths[k] - width(cell)) for k, cell in enumerate(row)]
        out.append(("  " + "  ".join(padded)).rstrip())
    return out


def text_lines(lines):
    out = []
    skipping = fenced = False
    rows = []

    def blank():
        if out and out[-1] != "":
            out.append("")

    for line in lines + [""]:
        if rows and not line.startswith("|"):
            out.extend(table(rows))
            rows = []
        if line == "<!-- only-md -->":
            skipping = True
            continue
        if line == "<!-- /only-md -->":
            skipping = False
            continue
        if line == TOC_ENTRIES:
            continue
        if skipping:
            continue
        if line.startswith("```"):
            fenced = not fenced
            continue
        if fenced:
            out.append("    " + line)
            continue
        if line.startswith("|"):
            rows.append(line)
            continue
        heading = re.match(r"(#+) (.*)", line)
        if heading:
            level, title = len(heading.group(1)), plain(heading.group(2))
            if level == 1:
                out[:0] = ["Virel " + version(), title, RULE]
            elif level == 2:
                blank()
                out.extend(["", "■ " + title])
            else:
                blank()
                out.append("◆ " + title)
            out.append("")
            continue
        if line == "":
            blank()
            continue
        item = re.match(r"( *)- (.*)", line)
        number = re.match(r"( *)([0-9]+\. )(.*)", line)
        if item:
            indent = " " * len(item.group(1))
            out.extend(wrap(plain(item.group(2)), indent + "・", indent + "  "))
        elif number:
            indent = " " * len(number.group(1))
            mark = number.group(2)
            out.extend(wrap(plain(number.group(3)), indent + mark, indent + " " * len(mark)))
        else:
            out.extend(wrap(plain(line), "", ""))
    while out and out[-1] == "":
        out.pop()
    return out


def made_text(lines):
    return ("\ufeff" + "\r\n".join(text_lines(lines)) + "\r\n").encode("utf-8")


# ---- README-ja.html ----

PICTURE_TYPES = {".png": "image/png", ".gif": "image/gif"}


class Figures(markdown.treeprocessors.Treeprocessor):
    """A paragraph that holds one picture alone becomes a figure captioned
    with the picture's text; every picture's file (beside the source) is
    embedded, so that the page needs nothing else."""

    def run(self, root):
        for paragraph in root.iter("p"):
            pictures = list(paragraph)
            if len(pictures) == 1 and pictures[0].tag == "img" and not (paragraph.text or "").strip() \
                    and not (pictures[0].tail or "").strip():
                paragraph.tag = "figure"
                caption = etree.SubElement(paragraph, "figcaption")
                caption.text = pictures[0].get("alt")
        for picture in root.iter("img"):
            path = SOURCE.parent / picture.get("src")
            kind = PICTURE_TYPES.get(path.suffix)
            if kind is None or not path.is_file():
                sys.exit("guide: docs/guide-ja.md shows %s, which is no picture in docs/" % picture.get("src"))
            picture.set("src", "data:%s;base64,%s" % (kind, base64.b64encode(path.read_bytes()).decode("ascii")))


class FiguresExtension(markdown.Extension):
    def extendMarkdown(self, md):
        md.treeprocessors.register(Figures(md), "figures", 0)


STYLE = """
body { font-family: "Yu Gothic UI", "Meiryo UI", Meiryo, "Noto Sans CJK JP", sans-serif; line-height: 1.7;
       max-width: 52em; margin: 0 auto; padding: 1em 1.5em 4em; color: #222; }
h1 { font-size: 1.8em; border-bottom: 2px solid #36c; }
h2 { font-size: 1.4em; margin-top: 2.2em; border-bottom: 1px solid #bbb; }
h3 { font-size: 1.15em; margin-top: 1.6em; }
table { border-collapse: collapse; margin: 0.8em 0; }
th, td { border: 1px solid #bbb; padding: 0.25em 0.7em; text-align: left; vertical-align: top; }
th { background: #eef2f8; }
pre { background: #f4f4f4; padding: 0.6em 0.9em; overflow-x: auto; white-space: pre-wrap; }
code { font-family: Consolas, "MS Gothic", monospace; }
figure { margin: 1em 0; }
figure img { max-width: 100%; border: 1px solid #ccc; }
figcaption { font-size: 0.9em; color: #555; }
.toc { background: #f7f9fc; border: 1px solid #d8dee8; padding: 0.3em 1.2em; }
.toc .toctitle { font-weight: bold; }
.toc ul { padding-left: 1.4em; }
.toc ul.entries { font-size: 0.92em; }
.version { color: #666; }
"""


def contents(tokens, listed):
    """The table of contents: every section, and the entries of those listed."""
    rows = ['<div class="toc">', '<span class="toctitle">目次</span>', "<ul>"]
    for section in tokens:
        rows.append('<li><a href="#%s">%s</a>' % (html.escape(section["id"]), section["name"]))
        if section["id"] in listed and section["children"]:
            rows.append('<ul class="entries">')
            rows += ['<li><a href="#%s">%s</a></li>' % (html.escape(entry["id"]), entry["name"])
                     for entry in section["children"]]
            rows.append("</ul>")
        rows.append("</li>")
    return "\n".join(rows + ["</ul>", "</div>"])


def made_html(lines):
    check_anchors(lines)
    body_lines = [line for line in lines if line not in MARKERS]
    md = markdown.Markdown(extensions=["tables", "fenced_code", "toc", FiguresExtension()],
                           extension_configs={"toc": {"slugify": slug, "toc_depth": "2-3"}},
                           output_format="html")
    body = md.convert("\n".join(body_lines))
    title = plain(re.match(r"# (.*)", lines[0]).group(1))
    # The contents go before the first section, after the guide's opening.
    first = body.find("<h2")
    body = body[:first] + contents(md.toc_tokens, listed_sections(lines)) + "\n" + body[first:]
    page = ("<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
            "<title>%s (Virel %s)</title>\n<style>%s</style>\n</head>\n<body>\n"
            "<p class=\"version\">Virel %s</p>\n%s\n</body>\n</html>\n"
            % (html.escape(title), version(), STYLE, version(), body))
    return page.encode("utf-8")


def split_quotes(text):
    """Lines of the text file that open a 「 quote they do not close."""
    return [line for line in text.split("\r\n") if line.count("「") != line.count("」")]


def main(argv):
    lines = markdown_lines()
    readme = made_readme(lines)
    text = made_text(lines)
    page = made_html(lines)
    if argv[1:] == ["--check"]:
        status = 0
        for path, made in ((README, readme.encode("utf-8")), (TEXT, text), (HTML, page)):
            if not path.is_file():
                status = 1
                print("guide: %s is missing (run tools/guide.py)" % path.relative_to(ROOT))
                continue
            held = path.read_bytes()
            if held != made:
                status = 1
                name = path.relative_to(ROOT)
                print("guide: %s is not what tools/guide.py makes from docs/guide-ja.md"
                      " (run tools/guide.py):" % name)
                diff = difflib.unified_diff(held.decode("utf-8", "replace").splitlines(),
                                            made.decode("utf-8").splitlines(),
                                            str(name), "made", lineterm="", n=1)
                for n, row in enumerate(diff):
                    if n == 40:
                        print("...")
                        break
                    print(row)
        broken = split_quotes(TEXT.read_bytes().decode("utf-8", "replace"))
        for line in broken:
            status = 1
            print("guide: docs/README-ja.txt breaks a quote across lines: " + line)
        if status == 0:
            print("guide: README.md, docs/README-ja.txt and docs/README-ja.html are in step with docs/guide-ja.md")
        return status
    if argv[1:]:
        print(__doc__.strip().split("\n\n")[-1], file=sys.stderr)
        return 2
    README.write_text(readme, encoding="utf-8")
    TEXT.write_bytes(text)
    HTML.write_bytes(page)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
