"""Run All through the shipped labgrid pytest file, with the virtual operator at the bench:
one case per stage. The two sessions run side by side, each about as long as one Run All."""

from __future__ import annotations

from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

from station_session import Session, run_session, station, write_env

STAGES = ["LED", "Button", "DIP", "Display", "Serial"]


def run_all(folder: Path, args: str) -> Session:
    folder.mkdir()
    env = write_env(folder, {"VelmoraStation": station(args=args)}, {"VelmoraStationDriver": {}})
    return run_session(folder, env, "--velmora-tests", "all")


def test_run_all_gives_one_case_per_stage(tmp_path: Path) -> None:
    with ThreadPoolExecutor() as pool:
        good = pool.submit(run_all, tmp_path / "good", "--virtual-operator --seed 7")
        adds = pool.submit(run_all, tmp_path / "adds",
                           "--virtual-operator --seed 7 --virtual-fault line-adds")
    session = good.result()
    assert session.outcomes() == [(f"test_stage[{s}]", "passed") for s in STAGES], session.output
    assert session.status == 0
    # Button and DIP wait for the operator: their cases carry that time, not the first case.
    assert all(case.seconds > 0 for case in session.cases[1:3])

    session = adds.result()
    assert session.outcomes() == [
        *[(f"test_stage[{s}]", "passed") for s in STAGES[:-1]],
        ("test_stage[Serial]", "failed")], session.output
    assert "257 of 256 bytes came back" in session.cases[-1].message
    assert session.status == 1
