#!/usr/bin/python3
"""The shipped HTML guide, docs/README-ja.html, as a real browser shows it:
headless Chromium loads a copy of the page with a small script added at its
end, which lists, once the page has loaded, every picture with whether the
browser decoded it (complete, naturalWidth > 0), every heading, and every
link within the page: it follows each link of the table of contents (a
click) and sees whether its heading came to the top of the window (or into
it, at the end of the page), and whether each cross-reference in the text
names a heading; and it measures whether the page is wider than the window.
It does so at 1280 and at 400 pixels wide. The test fails when a picture of
docs/guide-ja.md is missing from the page or was not decoded, when the
headings are not those of the source, when the table of contents does not
list the sections and the entries of the sections marked in the source
(tools/guide.py), when a link of it does not reach its heading or a
cross-reference names none, or when the page is wider than the window.

Usage: tests/docs/guide_html_test.py [--screenshot FILE.png] [--root DIR]
       (--screenshot also saves the top of the page as Chromium draws it at
       each width, as FILE-1280.png and FILE-400.png)
"""
import html
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

root = pathlib.Path(__file__).resolve().parent.parent.parent
screenshot = None
args = sys.argv[1:]
while args:
    if args[0] == "--screenshot" and len(args) > 1:
        screenshot = pathlib.Path(args[1]).resolve()
        args = args[2:]
    elif args[0] == "--root" and len(args) > 1:
        root = pathlib.Path(args[1]).resolve()
        args = args[2:]
    else:
        sys.exit(__doc__.strip().split("\n\n")[-1])

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent.parent / "tools"))
import guide  # noqa: E402  (the same heading and picture syntax the pages are made with)

CHECKER = """<script>
addEventListener("load", function () {
  var rows = [];
  for (var i = 0; i < document.images.length; i++) {
    var img = document.images[i];
    rows.push("img\\t" + (img.complete && img.naturalWidth > 0 ? "shown" : "broken") + "\\t" + img.alt);
  }
  var headings = document.querySelectorAll("h1, h2, h3");
  for (var i = 0; i < headings.length; i++)
    rows.push(headings[i].tagName.toLowerCase() + "\\t" + headings[i].textContent);
  var links = document.querySelectorAll("a[href^='#']");
  for (var i = 0; i < links.length; i++) {
    var link = links[i];
    var inContents = link.closest(".toc") !== null;
    var id = decodeURIComponent(link.getAttribute("href").slice(1));
    var target = document.getElementById(id);
    var state = target && /^H[1-6]$/.test(target.tagName) ? "heading" : "nowhere";
    if (state === "heading" && inContents) {
      window.scrollTo(0, 0);
      link.click();
      var top = target.getBoundingClientRect().top;
      var atEnd = window.scrollY + window.innerHeight >= document.documentElement.scrollHeight - 1;
      var shown = Math.abs(top) < 2 || (atEnd && top >= 0 && top < window.innerHeight);
      state = decodeURIComponent(location.hash.slice(1)) === id && shown ? "reached" : "not reached";
    }
    rows.push((inContents ? "toc" : "ref") + "\\t" + state + "\\t" + link.textContent + "\\t" +
              (target ? target.textContent : ""));
  }
  rows.push("width\\t" + document.documentElement.scrollWidth + "\\t" + window.innerWidth);
  parent.postMessage(rows.join("\\n"), "*");
});
</script>
"""

# Headless Chromium keeps its window at least 500 pixels wide, so the page is
# shown in a frame of the width wanted (its own viewport, as a window of that
# width would be), and the frame's findings are written into this page.
FRAME = """<!DOCTYPE html>
<html><body style="margin: 0">
<iframe src="%s" style="display: block; border: 0; width: %dpx; height: %dpx"></iframe>
<script>
addEventListener("message", function (event) {
  var out = document.createElement("pre");
  out.id = "guide-check";
  out.textContent = event.data;
  document.body.appendChild(out);
});
</script>
</body></html>
"""


def expected(source):
    """The headings (level, text), the pictures' texts and the entries of the
    table of contents of the source."""
    lines = source.read_text(encoding="utf-8").split("\n")
    headings, pictures, contents = [], [], []
    listed = guide.listed_sections(lines)
    section = None
    fenced = False
    for line in lines:
        if line.startswith("```"):
            fenced = not fenced
            continue
        if fenced:
            continue
        heading = re.match(r"(#{1,3}) (.*)", line)
        if heading:
            level, title = len(heading.group(1)), guide.plain(heading.group(2))
            headings.append(("h%d" % level, title))
            if level == 2:
                section = guide.slug(title)
                contents.append(title)
            elif level == 3 and section in listed:
                contents.append(title)
        pictures += re.findall(r"!\[([^\]]*)\]\(", line)
    return headings, pictures, contents


def chromium(*options):
    profile = tempfile.mkdtemp(prefix="guide-chromium-")
    command = ["chromium", "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
               "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile]
    if os.geteuid() == 0:
        command.append("--no-sandbox")  # Chromium refuses to run as root with its sandbox
    try:
        return subprocess.run(command + list(options), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              timeout=120, check=True).stdout.decode("utf-8")
    finally:
        shutil.rmtree(profile, ignore_errors=True)


WIDTHS = (1280, 400)  # a desktop window and a phone's


def main():
    page = root / "docs" / "README-ja.html"
    text = page.read_text(encoding="utf-8")
    if "</body>" not in text:
        print("FAIL: %s has no </body>" % page)
        return 1
    work = pathlib.Path(tempfile.mkdtemp(prefix="guide-html-"))
    doms = {}
    try:
        checked = work / "page.html"
        checked.write_text(text.replace("</body>", CHECKER + "</body>"), encoding="utf-8")
        for width in WIDTHS:
            frame = work / ("frame-%d.html" % width)
            frame.write_text(FRAME % ("page.html", width, 900), encoding="utf-8")
            doms[width] = chromium("--window-size=%d,1000" % (width + 200), "--virtual-time-budget=10000",
                                   "--dump-dom", frame.as_uri())
        if screenshot is not None:
            for width in WIDTHS:
                shown = work / ("shown-%d.html" % width)
                shown.write_text(FRAME % (page.as_uri(), width, 2400), encoding="utf-8")
                picture = screenshot.with_name("%s-%d%s" % (screenshot.stem, width, screenshot.suffix))
                chromium("--window-size=%d,2400" % max(width, 500), "--hide-scrollbars",
                         "--screenshot=" + str(picture), shown.as_uri())
                print("screenshot: %s" % picture)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    failures = 0
    for width in WIDTHS:
        found = re.search(r'<pre id="guide-check">(.*?)</pre>', doms[width], re.S)
        if not found:
            print("FAIL: Chromium's page at %d pixels has no result of the check (did the page load?)" % width)
            return 1
        failures += check_page(width, [row.split("\t") for row in html.unescape(found.group(1)).split("\n") if row])
    return 1 if failures else 0


def check_page(width, rows):
    shown = [row[2] for row in rows if row[0] == "img" and row[1] == "shown"]
    broken = [row[2] for row in rows if row[0] == "img" and row[1] != "shown"]
    rendered = [(row[0], row[1]) for row in rows if row[0] in ("h1", "h2", "h3")]
    links = [row for row in rows if row[0] in ("toc", "ref")]
    headings, pictures, contents = expected(root / "docs" / "guide-ja.md")
    failures = 0
    for alt in broken:
        print("FAIL: the browser could not show the picture 「%s」" % alt)
        failures += 1
    for alt in pictures:
        if alt not in shown and alt not in broken:
            print("FAIL: the picture 「%s」 of docs/guide-ja.md is not in the page" % alt)
            failures += 1
    if rendered != headings:
        failures += 1
        print("FAIL: the page's headings are not those of docs/guide-ja.md:")
        for level, title in headings:
            if (level, title) not in rendered:
                print("    missing: %s %s" % (level, title))
        for level, title in rendered:
            if (level, title) not in headings:
                print("    not in the source: %s %s" % (level, title))
        if all(h in rendered for h in headings) and all(h in headings for h in rendered):
            print("    (the same headings in another order)")
    listed = [row[2] for row in links if row[0] == "toc"]
    if listed != contents:
        failures += 1
        print("FAIL: the table of contents does not list the sections and the listed entries of the source:")
        for title in contents:
            if title not in listed:
                print("    missing: %s" % title)
        for title in listed:
            if title not in contents:
                print("    not in the source's contents: %s" % title)
        if sorted(listed) == sorted(contents):
            print("    (the same entries in another order)")
    for kind, state, text, target in links:
        if kind == "toc" and (state != "reached" or text != target):
            failures += 1
            print("FAIL: the contents' link 「%s」 is %s (its target 「%s」)" % (text, state, target))
        if kind == "ref" and state != "heading":
            failures += 1
            print("FAIL: the cross-reference 「%s」 leads to no heading" % text)
    page_width, window_width = [(int(row[1]), int(row[2])) for row in rows if row[0] == "width"][0]
    if window_width != width:
        failures += 1
        print("FAIL: the page was shown %d pixels wide, not %d" % (window_width, width))
    if page_width > window_width:
        failures += 1
        print("FAIL: at %d pixels the page is %d pixels wide" % (window_width, page_width))
    print("guide html at %d pixels: %d pictures shown, %d broken, %d headings (%d in the source), "
          "%d contents links, %d cross-references, page %d pixels wide"
          % (width, len(shown), len(broken), len(rendered), len(headings), len(listed),
             len([row for row in links if row[0] == "ref"]), page_width))
    return failures


if __name__ == "__main__":
    sys.exit(main())
