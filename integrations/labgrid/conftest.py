"""pytest for a Velmora station in a labgrid environment: one test case per stage.

The cases come from the program itself (--list-tests --json), so a JUnit report made with
--junitxml has one case for each line a run prints, timed as the program timed it, beside
labgrid's own properties. Options:

  --velmora-tests TESTS   the comma list VelmoraTestApp --run takes (led,display,serial)
  --velmora-memtest BAR   also MemProbe's memory tests on BAR 0, 1 or both
"""

from __future__ import annotations

from typing import Optional

import pytest

import velmora_labgrid  # registers the resource and the driver with labgrid
from velmora_labgrid import StationRun, VelmoraStationDriver

_SECONDS = pytest.StashKey[float]()
# How many cases read each run's lines: a run with lines left when the session ends (pytest -x,
# a keyboard interrupt) is stopped rather than waited for.
_CASES = pytest.StashKey[dict]()
# Runs that ended badly though every case passed (no case can say so).
_UNEXPLAINED = pytest.StashKey[list]()


def pytest_addoption(parser: pytest.Parser) -> None:
    group = parser.getgroup("velmora")
    group.addoption("--velmora-tests", default="led,display,serial", metavar="TESTS",
                    help="the tests of VelmoraTestApp --run, a comma list (led,display,serial)")
    group.addoption("--velmora-memtest", default="", metavar="BAR",
                    help="also run MemProbe's memory tests on BAR 0, 1 or both")


def _driver(config: pytest.Config) -> Optional[VelmoraStationDriver]:
    env = getattr(config, "_labgrid_env", None)
    if env is None:
        return None
    return env.get_target("main").get_driver("VelmoraStationDriver")


def pytest_generate_tests(metafunc: pytest.Metafunc) -> None:
    config = metafunc.config
    wanted = {"velmora_stage", "velmora_memory_test"} & set(metafunc.fixturenames)
    if not wanted:
        return
    driver = _driver(config)
    cases = config.stash.setdefault(_CASES, {})
    if driver is None:
        for name in wanted:
            metafunc.parametrize(name, [pytest.param(None, marks=pytest.mark.skip(
                reason="no labgrid environment (--lg-env)"))])
        return
    if "velmora_stage" in wanted:
        names = driver.case_names(driver.list_tests(), config.getoption("velmora_tests"))
        cases["velmora_run"] = len(names)
        metafunc.parametrize("velmora_stage", list(enumerate(names)), ids=names)
    if "velmora_memory_test" in wanted:
        bar = config.getoption("velmora_memtest")
        if not bar:
            return  # deselected below
        tests = [test["name"] for test in driver.list_memory_tests()]
        bars = ["0", "1"] if bar == "both" else [bar]
        # With both BARs each test runs on BAR 0, then on BAR 1; its line names the test.
        lines = [t for _ in bars for t in tests]
        ids = [f"BAR{b}-{t}" if len(bars) > 1 else t for b in bars for t in tests]
        cases["velmora_memtest_run"] = len(lines)
        metafunc.parametrize("velmora_memory_test", list(enumerate(lines)), ids=ids)


def pytest_collection_modifyitems(config: pytest.Config, items: list[pytest.Item]) -> None:
    # Without --velmora-memtest there are no memory cases at all, not skipped ones.
    if config.getoption("velmora_memtest"):
        return
    kept = [item for item in items if "velmora_memory_test" not in getattr(item, "fixturenames", ())]
    if len(kept) != len(items):
        config.hook.pytest_deselected(items=[item for item in items if item not in kept])
        items[:] = kept


def _run_fixture(request: pytest.FixtureRequest, record, run: StationRun, prefix: str):
    """Ends the run with the session and names it in the report's properties."""
    def finish() -> None:
        cases = request.config.stash.get(_CASES, {}).get(request.fixturename, 0)
        if len(run.results) < cases:
            run.stop()
        status = run.wait()
        # A line past the listed ones (an end that came after the last test) has no case.
        if status != 0 and all(result.passed for result in run.results[:cases]):
            words = [f"{r.name}: {r.verdict}" + (f": {r.reason}" if r.reason else "")
                     for r in run.results[cases:] if not r.passed] or [run.reason()]
            request.config.stash.setdefault(_UNEXPLAINED, []).append(
                f"{' '.join(run.command)} ended with exit status {status}: {'; '.join(words)}")
        record(f"{prefix}_COMMAND", " ".join(run.command))
        record(f"{prefix}_EXIT_STATUS", str(status))
        first = run.results[0].line if run.results else (run.summary or {})
        for key in ("program", "version", "board", "host", "station", "board_serial"):
            if first.get(key):
                record(f"{prefix}_{key.upper()}", str(first[key]))
    request.addfinalizer(finish)
    return run


@pytest.fixture(scope="session")
def velmora_station(target) -> VelmoraStationDriver:
    return target.get_driver("VelmoraStationDriver")


@pytest.fixture(scope="session")
def velmora_run(request, velmora_station, record_testsuite_property) -> StationRun:
    """VelmoraTestApp --run, started once; each case reads its own line."""
    run = velmora_station.start_tests(request.config.getoption("velmora_tests"))
    return _run_fixture(request, record_testsuite_property, run, "VELMORA")


@pytest.fixture(scope="session")
def velmora_memtest_run(request, velmora_station, record_testsuite_property) -> StationRun:
    run = velmora_station.start_memtest(request.config.getoption("velmora_memtest"))
    return _run_fixture(request, record_testsuite_property, run, "VELMORA_MEMTEST")


@pytest.fixture
def velmora_case_time(request):
    """Sets the case's time in the report to what the program measured."""
    def keep(seconds: float) -> None:
        request.node.stash[_SECONDS] = seconds
    return keep


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item: pytest.Item, call: pytest.CallInfo):
    outcome = yield
    report = outcome.get_result()
    # A run through SSH hands all its lines over at its end: the program's own time of each
    # stage, not the wait for the line, is the case's time.
    if report.when == "call" and _SECONDS in item.stash:
        report.duration = item.stash[_SECONDS]


def pytest_sessionfinish(session: pytest.Session, exitstatus: int) -> None:
    # The program's verdict is its exit status: a run whose lines all passed but which did
    # not end with 0 fails the session, in the program's words.
    unexplained = session.config.stash.get(_UNEXPLAINED, [])
    for words in unexplained:
        session.config.get_terminal_writer().line(f"velmora: {words}", red=True)
    if unexplained and exitstatus == 0:
        session.exitstatus = pytest.ExitCode.TESTS_FAILED
