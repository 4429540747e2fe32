#!/usr/bin/env python3
"""check_links.py ROOT [--pending PAGE...]: every relative link and picture in README.md,
CHANGELOG.md and docs/*.md leads to a file of the repository at ROOT, and every anchor (#...)
to a heading of its page. PAGEs (paths from ROOT) are pages being written on another branch:
links to them are let pass while they are missing, and once one is here the check fails until
it is taken off the list, so the list cannot outlive its reason.
"""

import re
import sys
from pathlib import Path

LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")
HEADING = re.compile(r"^#{1,6}\s+(.*?)\s*#*\s*$")


def without_code(text):
    # Fenced blocks and inline code show links, they do not make them.
    text = re.sub(r"(?ms)^```.*?^```\s*$", "", text)
    return re.sub(r"`[^`\n]*`", "", text)


def anchors(page):
    """The anchors of a page's headings, as a repository browser makes them."""
    seen = {}
    found = set()
    for line in without_code(page.read_text(encoding="utf-8")).splitlines():
        match = HEADING.match(line)
        if not match:
            continue
        slug = re.sub(r"[^\w\- ]", "", match.group(1).replace("`", "").lower()).replace(" ", "-")
        count = seen.get(slug, 0)
        seen[slug] = count + 1
        found.add(slug if count == 0 else f"{slug}-{count}")
    return found


def main():
    root = Path(sys.argv[1]).resolve()
    pending = set()
    if len(sys.argv) > 2:
        if sys.argv[2] != "--pending":
            print(f"usage: {sys.argv[0]} ROOT [--pending PAGE...]", file=sys.stderr)
            return 2
        pending = {(root / page).resolve() for page in sys.argv[3:]}
    pages = [root / "README.md", root / "CHANGELOG.md"] + sorted((root / "docs").glob("*.md"))
    problems = []
    for page in pending:
        if page.exists():
            problems.append(f"{page.relative_to(root)} is here now: take it off the pending list")
    for page in pages:
        text = without_code(page.read_text(encoding="utf-8"))
        for number, line in enumerate(text.splitlines(), 1):
            for target in LINK.findall(line):
                if re.match(r"^[a-z][a-z0-9+.-]*:", target):
                    continue
                path, _, anchor = target.partition("#")
                where = f"{page.relative_to(root)}:{number}: {target}"
                goal = (page.parent / path).resolve() if path else page
                if goal in pending and not goal.exists():
                    continue
                if not goal.exists():
                    problems.append(f"{where}: no such file")
                elif root not in goal.parents and goal != root:
                    problems.append(f"{where}: outside the repository")
                elif anchor and goal.suffix == ".md" and anchor not in anchors(goal):
                    problems.append(f"{where}: no heading #{anchor} in {goal.relative_to(root)}")
    for problem in problems:
        print(f"FAIL: {problem}", file=sys.stderr)
    if not problems:
        print(f"links ok in {len(pages)} pages")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
