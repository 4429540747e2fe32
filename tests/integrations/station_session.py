"""Runs the shipped labgrid pytest file as a CI job runs it, and reads its JUnit report."""

from __future__ import annotations

import os
import subprocess
import sys
import xml.etree.ElementTree as ElementTree
from dataclasses import dataclass
from pathlib import Path
from typing import Any

import yaml

LABGRID_DIR = Path(os.environ["VELMORA_LABGRID_DIR"])
TEST_APP = os.environ["VELMORA_TEST_APP"]
MEMPROBE = os.environ["VELMORA_MEMPROBE"]


@dataclass
class Case:
    name: str
    outcome: str  # passed, failed, skipped, error
    message: str
    seconds: float


@dataclass
class Session:
    status: int
    output: str
    cases: list[Case]
    properties: dict[str, str]

    def outcomes(self) -> list[tuple[str, str]]:
        return [(case.name, case.outcome) for case in self.cases]


def station(**parameters: str) -> dict[str, Any]:
    """A VelmoraStation on the programs of this build."""
    return {"program": TEST_APP, "memprobe": MEMPROBE, **parameters}


def write_env(folder: Path, resources: dict[str, Any], drivers: dict[str, Any]) -> Path:
    env = folder / "env.yaml"
    env.write_text(yaml.safe_dump({
        "imports": ["velmora_labgrid"],
        "targets": {"main": {"resources": resources, "drivers": drivers}},
    }))
    return env


def run_session(folder: Path, env: Path, *options: str, timeout: float = 300) -> Session:
    """pytest on the shipped test file with this environment, as labgrid's docs run it."""
    report = folder / "report.xml"
    command = [sys.executable, "-m", "pytest", "-p", "no:cacheprovider", "-q",
               "--rootdir", str(folder), str(LABGRID_DIR / "test_velmora_station.py"),
               "--lg-env", str(env), "--junitxml", str(report), *options]
    done = subprocess.run(command, cwd=folder, capture_output=True, text=True, timeout=timeout)
    output = done.stdout + done.stderr
    assert report.exists(), f"no report from {command}:\n{output}"
    suite = ElementTree.parse(report).getroot().find("testsuite")
    assert suite is not None, output
    properties = {p.get("name"): p.get("value") for p in suite.iter("property")}
    cases = []
    for element in suite.iter("testcase"):
        outcome, message = "passed", ""
        for kind in ("failure", "error", "skipped"):
            found = element.find(kind)
            if found is not None:
                outcome = {"failure": "failed", "error": "error", "skipped": "skipped"}[kind]
                message = found.get("message", "")
        cases.append(Case(element.get("name", ""), outcome, message,
                          float(element.get("time", "0"))))
    return Session(done.returncode, output, cases, properties)
