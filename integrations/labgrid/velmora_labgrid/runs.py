"""A run of VelmoraTestApp --run or MemProbe --memtest with --json, read line by line."""

from __future__ import annotations

import json
import signal
import subprocess
import threading
from dataclasses import dataclass, field
from typing import Iterator, Optional

import attr

from labgrid.driver.exception import ExecutionError

# The exit statuses both programs share (docs/scripted-runs.md, docs/memory-test.md).
EXIT_PASSED = 0
EXIT_FAILED = 1
EXIT_USAGE = 2
EXIT_NO_BOARD = 3


@dataclass
class StageResult:
    """One result line: a test or a Run All stage (VelmoraTestApp), or a memory test."""

    name: str
    verdict: str
    seconds: float
    reason: str
    line: dict = field(repr=False)

    @property
    def passed(self) -> bool:
        return self.verdict == "pass"


def stage_result(line: dict) -> StageResult:
    """The result a line reports; the reason in the program's own words."""
    reason = line.get("reason", "")
    if not reason:
        # MemProbe names the lines it found, else the words that failed.
        words = list(line.get("diagnoses", []))
        failures = line.get("failures", [])
        if not words and failures:
            first = failures[0]
            words.append(
                f"{line.get('failing_words', line.get('failingWords', len(failures)))} failing "
                f"words, the first at "
                f"{first['address']}: expected {first['expected']}, read {first['read']}"
            )
        if line.get("error"):
            words.append(line["error"])
        reason = "; ".join(words)
    seconds = line.get("duration_s", line.get("seconds", 0.0))
    return StageResult(str(line["test"]), str(line["verdict"]), float(seconds), reason, line)


@attr.s(eq=False)
class StationFailure(ExecutionError):
    """The program ended other than with every test passed: its status, its own words."""

    exit_status = attr.ib(default=EXIT_FAILED)
    reason = attr.ib(default="")

    def __str__(self) -> str:
        return self.msg


@attr.s(eq=False)
class NoBoard(StationFailure):
    """The board did not open (exit status 3): nothing could be tested."""


# What Qt says on a station with no session; not the program's own words.
_NOISE = ("QStandardPaths:",)


class StationRun:
    """The lines of one run as they come, then how it ended.

    Started locally, the lines are read from the process while it runs, so a caller sees each
    test as it ends; run through a CommandProtocol (labgrid's SSH driver), they come when
    the run has ended.
    """

    def __init__(
        self,
        command: list[str],
        process: Optional[subprocess.Popen] = None,
        finished: Optional[tuple[list[str], list[str], int]] = None,
    ) -> None:
        self.command = command
        self._process = process
        self._pending: list[str] = []
        self._stderr: list[str] = []
        self._exit_status: Optional[int] = None
        self.results: list[StageResult] = []
        self.summary: Optional[dict] = None
        self.others: list[dict] = []
        self._stderr_reader: Optional[threading.Thread] = None
        if finished is not None:
            self._pending, self._stderr, self._exit_status = finished
        elif process is not None:
            self._stderr_reader = threading.Thread(target=self._read_stderr, daemon=True)
            self._stderr_reader.start()

    def _read_stderr(self) -> None:
        assert self._process is not None and self._process.stderr is not None
        for line in self._process.stderr:
            self._stderr.append(line.rstrip("\n"))

    def _next_text(self) -> Optional[str]:
        if self._pending:
            return self._pending.pop(0)
        if self._process is None or self._process.stdout is None:
            return None
        text = self._process.stdout.readline()
        return text if text else None

    def next_result(self) -> Optional[StageResult]:
        """The next result line, or None once the run has ended without another."""
        while (text := self._next_text()) is not None:
            text = text.strip()
            if not text:
                continue
            try:
                line = json.loads(text)
            except json.JSONDecodeError:
                self.others.append({"text": text})
                continue
            if not isinstance(line, dict):
                continue
            if "summary" in line:
                self.summary = line["summary"]
            # A record that says nothing could be tested is the run's ending, not a stage.
            elif "test" in line and "verdict" in line and line.get("ending") != "no_board":
                result = stage_result(line)
                self.results.append(result)
                return result
            else:
                self.others.append(line)
        return None

    def __iter__(self) -> Iterator[StageResult]:
        while (result := self.next_result()) is not None:
            yield result

    def wait(self, timeout: Optional[float] = None) -> int:
        """Reads the lines left and gives the exit status (128 + N for signal N)."""
        for _ in self:
            pass
        if self._exit_status is None:
            assert self._process is not None
            status = self._process.wait(timeout=timeout)
            if self._stderr_reader is not None:
                self._stderr_reader.join()
            self._exit_status = 128 - status if status < 0 else status
        return self._exit_status

    def stop(self, number: int = signal.SIGTERM) -> None:
        """Asks a local run to end as a signal does: the test going on is cut short."""
        if self._process is not None and self._process.poll() is None:
            self._process.send_signal(number)

    @property
    def exit_status(self) -> Optional[int]:
        return self._exit_status

    @property
    def stderr(self) -> list[str]:
        return [line for line in self._stderr if line and not line.startswith(_NOISE)]

    def reason(self) -> str:
        """How the run ended, in the program's words: the summary's ending, the reason of a
        record with no test (a board that did not open), and what it said on standard
        error."""
        words: list[str] = []
        if self.summary and self.summary.get("ending"):
            words.append(self.summary["ending"])
        for line in self.others:
            if line.get("reason") and line["reason"] not in words:
                words.append(line["reason"])
        words += [line for line in self.stderr if line not in words]
        return ": ".join(words)

    def failure(self) -> Optional[StationFailure]:
        """None when every test passed; else the failure to raise, in the program's words."""
        status = self.wait()
        if status == EXIT_PASSED:
            return None
        program = self.command[0].rsplit("/", 1)[-1]
        words = [f"{r.name}: {r.verdict}" + (f": {r.reason}" if r.reason else "")
                 for r in self.results if not r.passed]
        if status == EXIT_NO_BOARD or not words:
            words.append(self.reason())
        reason = "; ".join(word for word in words if word)
        kind = NoBoard if status == EXIT_NO_BOARD else StationFailure
        return kind(
            msg=f"{program} ended with exit status {status}: {reason}",
            stderr=self.stderr,
            exit_status=status,
            reason=reason,
        )
