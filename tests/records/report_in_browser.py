#!/usr/bin/python3
"""Loads a --report page in headless Chromium, with every fetch sent to a closed port, at
each window size asked for; prints what its DOM shows as one JSON object and keeps a
screenshot of each size in the output folder.

Usage: report_in_browser.py PAGE.html OUTPUT_DIR WIDTHxHEIGHT...

Chromium is driven over its DevTools pipe (file descriptors 3 and 4), so no port is opened.
"""

import base64
import json
import os
import pathlib
import select
import subprocess
import sys
import tempfile
import time

TIMEOUT_S = 60

FACTS = r"""
(() => {
  const text = (e) => (e ? e.textContent.trim() : null);
  const w = document.documentElement.clientWidth;
  const wide = [];
  for (const e of document.querySelectorAll('body *')) {
    const r = e.getBoundingClientRect();
    if (r.width > 0 && (r.right > w + 0.5 || r.left < -0.5))
      wide.push(e.tagName + ' ' + Math.round(r.left) + '..' + Math.round(r.right));
  }
  return {
    title: document.title,
    clientWidth: w,
    innerWidth: window.innerWidth,
    scrollWidth: document.documentElement.scrollWidth,
    wider: wide.slice(0, 10),
    firstPass: text(document.getElementById('first-pass-yield')),
    lastPass: text(document.getElementById('last-pass-yield')),
    runs: text(document.getElementById('runs')),
    notCounted: text(document.getElementById('not-counted')),
    yieldBars: [...document.querySelectorAll('section g.group')].map((g) => ({
      chart: g.closest('section').id,
      group: g.dataset.group,
      first: text(g.querySelector('.first-pass text')),
      last: text(g.querySelector('.last-pass text')),
      firstHeight: g.querySelector('.first-pass rect').getBoundingClientRect().height,
    })),
    pareto: [...document.querySelectorAll('li.pareto-bar')].map((li) => ({
      list: li.closest('section').id,
      label: text(li.querySelector('.label')),
      count: text(li.querySelector('.count')),
      barWidth: li.querySelector('rect').getBoundingClientRect().width,
    })),
    axisLabels: [...document.querySelectorAll('.axis-label')].map((e) => ({
      section: e.closest('section').id,
      text: text(e),
      width: e.getBoundingClientRect().width,
    })),
    histograms: [...document.querySelectorAll('figure.histogram')].map((f) => ({
      stage: f.dataset.stage,
      counts: [...f.querySelectorAll('g.bin')].map((b) => Number(b.dataset.count)),
    })),
    failedRuns: [...document.querySelectorAll('tr.failed-run')].map((tr) =>
      [...tr.cells].map((c) => c.innerText.trim())),
    counterRises: [...document.querySelectorAll('tr.counter-rise')].map((tr) =>
      [...tr.cells].map((c) => c.textContent.trim())),
    scripts: document.scripts.length,
  };
})()
"""


class Pipe:
    def __init__(self, to_browser, from_browser):
        self.to_browser = to_browser
        self.from_browser = from_browser
        self.buffer = b""
        self.next_id = 0
        self.events = []

    def _read_message(self, deadline):
        while b"\0" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("Chromium did not answer")
            ready, _, _ = select.select([self.from_browser], [], [], left)
            if ready:
                chunk = os.read(self.from_browser, 1 << 20)
                if not chunk:
                    raise EOFError("Chromium closed its pipe")
                self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + TIMEOUT_S
        while True:
            answer = self._read_message(deadline)
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise RuntimeError(f"{method}: {answer['error']}")
                return answer.get("result", {})
            self.events.append(answer)

    def wait_for(self, method, session):
        deadline = time.monotonic() + TIMEOUT_S
        for i, event in enumerate(self.events):
            if event.get("method") == method and event.get("sessionId") == session:
                del self.events[i]
                return event
        while True:
            event = self._read_message(deadline)
            if event.get("method") == method and event.get("sessionId") == session:
                return event
            self.events.append(event)


def main():
    page = pathlib.Path(sys.argv[1]).resolve()
    out_dir = pathlib.Path(sys.argv[2])
    sizes = [tuple(int(n) for n in s.split("x")) for s in sys.argv[3:]]
    out_dir.mkdir(parents=True, exist_ok=True)
    profile = tempfile.TemporaryDirectory(prefix="report-browser-")
    # fd 3: what Chromium reads; fd 4: what it writes.
    commands_r, commands_w = os.pipe()
    answers_r, answers_w = os.pipe()

    def child_fds():
        os.dup2(commands_r, 3)
        os.dup2(answers_w, 4)

    browser = subprocess.Popen(
        [
            "chromium", "--headless", "--remote-debugging-pipe", "--no-sandbox",
            "--disable-gpu", "--no-first-run", "--no-default-browser-check",
            "--disable-background-networking", "--disable-component-update",
            "--disable-sync", "--disable-extensions", "--disable-default-apps",
            # Whatever the page asked for would go to a closed port.
            "--proxy-server=127.0.0.1:9", "--proxy-bypass-list=<-loopback>",
            "--host-resolver-rules=MAP * ~NOTFOUND",
            f"--user-data-dir={profile.name}", "about:blank",
        ],
        preexec_fn=child_fds, pass_fds=(3, 4, commands_r, answers_w),
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(commands_r)
    os.close(answers_w)
    pipe = Pipe(commands_w, answers_r)
    result = {"sizes": []}
    try:
        target = pipe.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = pipe.call("Target.attachToTarget",
                            {"targetId": target, "flatten": True})["sessionId"]
        pipe.call("Page.enable", session=session)
        pipe.call("Network.enable", session=session)
        for width, height in sizes:
            pipe.call("Emulation.setDeviceMetricsOverride",
                      {"width": width, "height": height, "deviceScaleFactor": 1,
                       "mobile": width < 600}, session=session)
            pipe.events.clear()
            pipe.call("Page.navigate", {"url": page.as_uri()}, session=session)
            pipe.wait_for("Page.loadEventFired", session)
            requests = [e["params"]["request"]["url"] for e in pipe.events
                        if e.get("method") == "Network.requestWillBeSent"]
            facts = pipe.call("Runtime.evaluate",
                              {"expression": FACTS, "returnByValue": True},
                              session=session)["result"]["value"]
            # The whole page, not only the window's first screen.
            layout = pipe.call("Page.getLayoutMetrics", session=session)
            page_height = layout["cssContentSize"]["height"]
            shot = pipe.call("Page.captureScreenshot",
                             {"format": "png", "captureBeyondViewport": True,
                              "clip": {"x": 0, "y": 0, "width": width,
                                       "height": page_height, "scale": 1}},
                             session=session)
            name = out_dir / f"report-{width}x{height}.png"
            name.write_bytes(base64.b64decode(shot["data"]))
            facts.update({"width": width, "height": height, "requests": requests,
                          "screenshot": str(name)})
            result["sizes"].append(facts)
        pipe.call("Browser.close")
    finally:
        try:
            browser.wait(timeout=10)
        except subprocess.TimeoutExpired:
            browser.kill()
            browser.wait()
    json.dump(result, sys.stdout)


if __name__ == "__main__":
    main()
