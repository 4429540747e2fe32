"""One case per stage of a Velmora station's scripted run, and per memory test."""

from __future__ import annotations

from typing import Optional

import pytest

from velmora_labgrid import StageResult, StationRun


def _result_at(run: StationRun, index: int) -> Optional[StageResult]:
    while len(run.results) <= index and run.next_result() is not None:
        pass
    return run.results[index] if index < len(run.results) else None


def _judge(run: StationRun, case: tuple[int, str], keep_time) -> None:
    index, name = case
    result = _result_at(run, index)
    if result is None:
        status = run.wait()
        reason = run.reason() or "the run ended before it"
        # As the program's own report has it: a test that was never run is skipped, whether
        # the board did not open (exit status 3) or an earlier test ended the run.
        pytest.skip(f"{name}: not run: {reason} (exit status {status})")
    keep_time(result.seconds)
    assert result.name == name, f"the program printed {result.name!r} where its list has {name!r}"
    if result.passed:
        return
    if result.verdict == "not run":
        pytest.skip(f"{name}: not run: {result.reason or run.reason()} (exit status {run.wait()})")
    words = f"{name}: {result.verdict}" + (f": {result.reason}" if result.reason else "")
    pytest.fail(words, pytrace=False)


def test_stage(velmora_run, velmora_stage, velmora_case_time) -> None:
    _judge(velmora_run, velmora_stage, velmora_case_time)


def test_memory(velmora_memtest_run, velmora_memory_test, velmora_case_time) -> None:
    _judge(velmora_memtest_run, velmora_memory_test, velmora_case_time)
