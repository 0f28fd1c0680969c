#!/usr/bin/python3
"""The shipped HTML guide, docs/README-ja.html, as a real browser shows it:
headless Chromium loads a copy of the page with a small script added at its
end, which lists, once the page has loaded, every picture with whether the
browser decoded it (complete, naturalWidth > 0) and every heading. The test
fails when a picture of docs/guide-ja.md is missing from the page or was not
decoded, or when the headings are not those of the source.

Usage: tests/docs/guide_html_test.py [--screenshot FILE.png] [--root DIR]
       (--screenshot also saves the top of the page as Chromium draws it)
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
  var out = document.createElement("pre");
  out.id = "guide-check";
  out.textContent = rows.join("\\n");
  document.body.appendChild(out);
});
</script>
"""


def expected(source):
    """The headings (level, text) and the pictures' texts of the source."""
    headings, pictures = [], []
    fenced = False
    for line in source.read_text(encoding="utf-8").split("\n"):
        if line.startswith("```"):
            fenced = not fenced
            continue
        if fenced:
            continue
        heading = re.match(r"(#{1,3}) (.*)", line)
        if heading:
            headings.append(("h%d" % len(heading.group(1)), guide.plain(heading.group(2))))
        pictures += re.findall(r"!\[([^\]]*)\]\(", line)
    return headings, pictures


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


def main():
    page = root / "docs" / "README-ja.html"
    text = page.read_text(encoding="utf-8")
    if "</body>" not in text:
        print("FAIL: %s has no </body>" % page)
        return 1
    work = pathlib.Path(tempfile.mkdtemp(prefix="guide-html-"))
    try:
        checked = work / "page.html"
        checked.write_text(text.replace("</body>", CHECKER + "</body>"), encoding="utf-8")
        dom = chromium("--virtual-time-budget=10000", "--dump-dom", checked.as_uri())
        if screenshot is not None:
            chromium("--window-size=1100,2400", "--hide-scrollbars", "--screenshot=" + str(screenshot),
                     page.as_uri())
            print("screenshot: %s" % screenshot)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    found = re.search(r'<pre id="guide-check">(.*?)</pre>', dom, re.S)
    if not found:
        print("FAIL: Chromium's page has no result of the check (did the page load?)")
        return 1
    rows = [row.split("\t") for row in html.unescape(found.group(1)).split("\n") if row]
    shown = [row[2] for row in rows if row[0] == "img" and row[1] == "shown"]
    broken = [row[2] for row in rows if row[0] == "img" and row[1] != "shown"]
    rendered = [(row[0], row[1]) for row in rows if row[0] != "img"]
    headings, pictures = expected(root / "docs" / "guide-ja.md")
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
    print("guide html: %d pictures shown, %d broken, %d headings (%d in the source)"
          % (len(shown), len(broken), len(rendered), len(headings)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
